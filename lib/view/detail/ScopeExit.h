// Runs a function when the scope ends, also when an exception leaves it:
// the view's frame and the off-screen call undo their GL state this way.
#pragma once
#include <utility>

namespace orv_detail {

template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

} // namespace orv_detail
