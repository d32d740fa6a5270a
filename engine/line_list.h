#ifndef MIRELUND_ENGINE_LINE_LIST_H_
#define MIRELUND_ENGINE_LINE_LIST_H_

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirelund {

// A list of lines that keeps the characters of all its lines in one buffer, one after another,
// with the end of each line beside them: adding a line costs no allocation of its own. Lines are
// shown as views, valid until the list is next changed.
class LineList {
 public:
  // Walks the lines in order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const LineList* list, std::size_t index) : list_(list), index_(index) {}
    std::string_view operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++index_;
      return was;
    }
    friend bool operator==(const_iterator a, const_iterator b) { return a.index_ == b.index_; }

   private:
    const LineList* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;

  LineList() = default;
  LineList(std::initializer_list<std::string_view> lines);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Line i, for i below size().
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(chars_.data() + begin, ends_[i] - begin);
  }
  std::string_view back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // Adds line at the end.
  void push_back(std::string_view line) { Append(line); }
  // Adds a copy of line at the end and returns its characters, writable until the list is next changed.
  std::span<char> Append(std::string_view line);
  // Makes room for lines more lines of chars more characters in all.
  void reserve(std::size_t lines, std::size_t chars);

  friend bool operator==(const LineList& a, const LineList& b) { return a.ends_ == b.ends_ && a.chars_ == b.chars_; }

 private:
  std::string chars_;              // Every line's characters, without separators.
  std::vector<std::size_t> ends_;  // Where each line ends in chars_.
};

// Prints lines as a list of quoted lines, for test failures.
void PrintTo(const LineList& lines, std::ostream* out);

}  // namespace mirelund

#endif  // MIRELUND_ENGINE_LINE_LIST_H_
