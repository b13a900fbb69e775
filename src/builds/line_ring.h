// The build's screen lines: the operations of a deque of strings, over a ring, so that a long
// build past the cap turns its oldest line into its newest without moving a string or
// allocating (a deque's pop and push cost a sixth of the time that the output took).
#pragma once

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace brasken {

class LineRing {
  template <typename Ring, typename Value>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    Iter() = default;
    Iter(Ring* r, size_t i) : r_(r), i_(i) {}
    reference operator*() const { return (*r_)[i_]; }
    pointer operator->() const { return &(*r_)[i_]; }
    reference operator[](difference_type d) const {
      return (*r_)[static_cast<size_t>(static_cast<difference_type>(i_) + d)];
    }
    Iter& operator++() {
      ++i_;
      return *this;
    }
    Iter operator++(int) {
      Iter t = *this;
      ++i_;
      return t;
    }
    Iter& operator--() {
      --i_;
      return *this;
    }
    Iter operator--(int) {
      Iter t = *this;
      --i_;
      return t;
    }
    Iter& operator+=(difference_type d) {
      i_ = static_cast<size_t>(static_cast<difference_type>(i_) + d);
      return *this;
    }
    Iter& operator-=(difference_type d) { return *this += -d; }
    friend Iter operator+(Iter a, difference_type d) { return a += d; }
    friend Iter operator+(difference_type d, Iter a) { return a += d; }
    friend Iter operator-(Iter a, difference_type d) { return a -= d; }
    friend difference_type operator-(const Iter& a, const Iter& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.i_ <=> b.i_; }

   private:
    Ring* r_ = nullptr;
    size_t i_ = 0;
  };

 public:
  using value_type = std::string;
  using iterator = Iter<LineRing, std::string>;
  using const_iterator = Iter<const LineRing, const std::string>;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  LineRing() = default;
  LineRing(std::initializer_list<std::string> l) { assign(l.begin(), l.end()); }
  LineRing(const LineRing&) = default;
  LineRing& operator=(const LineRing&) = default;
  LineRing(LineRing&& o) noexcept { *this = std::move(o); }
  LineRing& operator=(LineRing&& o) noexcept {
    slots_ = std::move(o.slots_);
    o.slots_.clear();
    head_ = std::exchange(o.head_, 0);
    n_ = std::exchange(o.n_, 0);
    return *this;
  }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  // Line i counted from the oldest.
  std::string& operator[](size_t i) { return slots_[at(i)]; }
  const std::string& operator[](size_t i) const { return slots_[at(i)]; }
  std::string& front() { return (*this)[0]; }
  const std::string& front() const { return (*this)[0]; }
  std::string& back() { return (*this)[n_ - 1]; }
  const std::string& back() const { return (*this)[n_ - 1]; }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, n_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, n_}; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  void clear() {
    slots_.clear();
    head_ = n_ = 0;
  }
  template <typename It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }
  void assign(size_t count, const std::string& line) {
    clear();
    for (size_t i = 0; i < count; i++) push_back(line);
  }
  void push_back(std::string line) {
    grow();
    slots_[at(n_)] = std::move(line);
    n_++;
  }
  std::string& emplace_back() {
    grow();
    n_++;
    std::string& s = back();
    s.clear();
    return s;
  }
  // The oldest line goes, and its storage freed, as a deque's pop_front frees it.
  void pop_front() {
    std::string().swap(slots_[head_]);
    head_ = at(1);
    n_--;
  }
  // The oldest line becomes the newest, emptied, with the storage it had; there is one.
  std::string& rotate() {
    // Slots past the newest hold no storage: the oldest's moves to the one that becomes the
    // newest when the ring is not full (and leaves the oldest's slot empty), and is that one
    // when it is.
    if (n_ < slots_.size()) slots_[at(n_)] = std::move(slots_[head_]);
    head_ = at(1);
    std::string& s = back();
    s.clear();
    return s;
  }

 private:
  size_t at(size_t i) const {
    size_t k = head_ + i;
    return k >= slots_.size() ? k - slots_.size() : k;
  }
  // Room for one more line: a full ring moves into one twice its size, oldest line first.
  void grow() {
    if (n_ < slots_.size()) return;
    std::vector<std::string> more(slots_.empty() ? 16 : slots_.size() * 2);
    for (size_t i = 0; i < n_; i++) more[i] = std::move(slots_[at(i)]);
    slots_ = std::move(more);
    head_ = 0;
  }

  std::vector<std::string> slots_;
  size_t head_ = 0;
  size_t n_ = 0;
};

}  // namespace brasken
