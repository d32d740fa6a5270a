#ifndef MIRELUND_ENGINE_TESTING_FOLDER_LISTING_H_
#define MIRELUND_ENGINE_TESTING_FOLDER_LISTING_H_

#ifndef _WIN32
#include <map>
#include <string>
#include <string_view>

namespace mirelund::testing {

// Every name below a folder (relative to it), links not followed, with what it is:
// "file MODE UID:GID BYTES" (the bytes' count in brackets past 16 MiB), "folder MODE UID:GID",
// "link to TARGET", "pipe MODE UID:GID", "device MAJOR:MINOR" or "other". Empty when the folder
// is not there.
using Listing = std::map<std::string, std::string>;
Listing ListFolder(const std::string& folder);

// A file's entry of a listing with its bytes replaced by bytes, mode and owner kept.
std::string WithBytes(const std::string& file_entry, std::string_view bytes);

// The bytes of a file's entry of a listing.
std::string BytesOf(const std::string& file_entry);

}  // namespace mirelund::testing

#endif  // _WIN32
#endif  // MIRELUND_ENGINE_TESTING_FOLDER_LISTING_H_
