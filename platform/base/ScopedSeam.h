#pragma once
// The one shape of every process-wide override a test can set (host lookup, local addresses, the
// virtual desktop, message boxes, file pickers, the service backend and its clock): an object
// that installs its value for its lifetime and puts back the value it replaced. One test binary
// runs many cases in one process, so an override must never outlive the case that set it.
//
// `set` installs a value and returns the one it replaced, as every seam's setter does. Not
// copyable; scopes nest (the innermost is undone first). Set and restore on one thread.

#include <utility>

template <class T>
class ScopedSeam {
public:
    using Setter = T (*)(T);
    ScopedSeam(Setter set, T value) : set_(set), previous_(set(std::move(value))) {}
    ~ScopedSeam() { set_(std::move(previous_)); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    Setter set_;
    T previous_;
};
