// Task<T>: a computation, written as a coroutine, that may wait for other
// tasks with `co_await`. Tasks are run by one loop over an explicit stack of
// suspended tasks, so a chain of tasks waiting for each other may be as long
// as memory allows: a recursive algorithm written with tasks keeps its order
// of steps but never deepens the native stack.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace quennic {

template <class T>
class [[nodiscard]] Task {
 public:
  using Stack = std::vector<std::coroutine_handle<>>;

  struct promise_type {
    // The stack of the loop that runs the task.
    Stack* stack = nullptr;
    std::optional<T> value;
    std::exception_ptr error;

    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(T v) { value.emplace(std::move(v)); }
    void unhandled_exception() { error = std::current_exception(); }
  };

  // A task whose value is known already.
  Task(T value) : value_(std::move(value)) {}  // NOLINT: a value is a finished task
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})), value_(std::move(o.value_)) {}
  Task& operator=(Task&&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  // `co_await task` in another task: the task runs on that task's stack.
  bool await_ready() const noexcept { return !handle_; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> waiting) {
    Stack* stack = waiting.promise().stack;
    handle_.promise().stack = stack;
    stack->push_back(handle_);
  }
  T await_resume() {
    if (!handle_) return std::move(*value_);
    promise_type& p = handle_.promise();
    if (p.error) std::rethrow_exception(p.error);
    return std::move(*p.value);
  }

  // Runs the task and every task it waits for; its value, or its exception.
  T run() && {
    if (handle_) {
      Stack stack{handle_};
      handle_.promise().stack = &stack;
      while (!stack.empty()) {
        std::coroutine_handle<> top = stack.back();
        if (top.done()) {
          // Finished: the task below, which waits for it, goes on.
          stack.pop_back();
        } else {
          top.resume();
        }
      }
    }
    return await_resume();
  }

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}

  std::coroutine_handle<promise_type> handle_;
  std::optional<T> value_;
};

}  // namespace quennic
