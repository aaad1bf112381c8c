// Rc<T>: a shared handle to an immutable value with copy-on-write.
//
// Model trees are values: copying one is O(1) because the nodes are shared,
// and a node is copied only when somebody holding a shared handle changes it
// (`make_mut`). The count is not atomic: every use runs under the GIL.
//
// Freeing a deep chain of nodes would recurse once per level; instead the
// first release on a thread collects the nodes that become garbage while it
// runs and frees them one by one, so the stack depth stays constant.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace quennic {

namespace detail {

struct DeferredFree {
  void* cell;
  void (*free)(void*);
};

// The list of pending frees of the release running on this thread, if any.
inline thread_local std::vector<DeferredFree>* pending_frees = nullptr;

template <class Cell>
void release_cell(Cell* cell) {
  auto free = [](void* p) { delete static_cast<Cell*>(p); };
  if (pending_frees != nullptr) {
    pending_frees->push_back({cell, free});
    return;
  }
  std::vector<DeferredFree> pending;
  pending_frees = &pending;
  free(cell);
  while (!pending.empty()) {
    DeferredFree next = pending.back();
    pending.pop_back();
    next.free(next.cell);
  }
  pending_frees = nullptr;
}

}  // namespace detail

template <class T>
class Rc {
  struct Cell {
    template <class... A>
    explicit Cell(A&&... a) : value(std::forward<A>(a)...) {}
    T value;
    std::size_t count = 1;
  };

 public:
  template <class... A>
  static Rc make(A&&... a) {
    Rc r;
    r.cell_ = new Cell(std::forward<A>(a)...);
    return r;
  }

  Rc() = default;
  Rc(const Rc& o) noexcept : cell_(o.cell_) {
    if (cell_) ++cell_->count;
  }
  Rc(Rc&& o) noexcept : cell_(std::exchange(o.cell_, nullptr)) {}
  Rc& operator=(const Rc& o) noexcept {
    Rc(o).swap(*this);
    return *this;
  }
  Rc& operator=(Rc&& o) noexcept {
    Rc(std::move(o)).swap(*this);
    return *this;
  }
  ~Rc() {
    if (cell_ && --cell_->count == 0) detail::release_cell(cell_);
  }

  void swap(Rc& o) noexcept { std::swap(cell_, o.cell_); }
  explicit operator bool() const noexcept { return cell_ != nullptr; }
  const T& operator*() const noexcept { return cell_->value; }
  const T* operator->() const noexcept { return &cell_->value; }
  const T* get() const noexcept { return &cell_->value; }
  bool unique() const noexcept { return cell_->count == 1; }

  // The value for changing: copied first when another handle shares it.
  T& make_mut() {
    if (cell_->count != 1) *this = make(cell_->value);
    return cell_->value;
  }

 private:
  Cell* cell_ = nullptr;
};

// A single owned value behind a shared handle, with value semantics: for the
// few records that hold a record of their own kind (an element over an
// element, a subscript of a subscript).
template <class T>
class Box {
 public:
  Box(T value) : rc_(Rc<T>::make(std::move(value))) {}  // NOLINT: implicit by design
  const T& operator*() const noexcept { return *rc_; }
  const T* operator->() const noexcept { return rc_.get(); }
  const T& get() const noexcept { return *rc_; }
  T& make_mut() { return rc_.make_mut(); }
  // Whether another box holds this value too.
  bool shared() const noexcept { return !rc_.unique(); }
  // Moves the value out when this box owns it alone, copies it otherwise.
  T take() && { return rc_.unique() ? std::move(rc_.make_mut()) : *rc_; }

 private:
  Rc<T> rc_;
};

}  // namespace quennic
