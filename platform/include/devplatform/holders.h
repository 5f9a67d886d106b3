// Owners for what the platform hands out, for the stand-in itself, tests,
// benchmarks and the tool (the device library keeps its own plain style). Each releases its
// resource exactly once, on every path.
#ifndef DEVPLATFORM_HOLDERS_H
#define DEVPLATFORM_HOLDERS_H

#include "heap.h"
#include "oleauto.h"

#include <unistd.h>

namespace devplatform {

// One COM reference.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p) : p_(p) {}
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset(other.p_);
            other.p_ = nullptr;
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** out() {
        reset();
        return &p_;
    }
    void reset(T* p = nullptr) {
        if (p_ != nullptr)
            p_->Release();
        p_ = p;
    }

private:
    T* p_ = nullptr;
};

// A block of the general heap (LocalFree), such as the library's texts.
template <class T> class HeapPtr {
public:
    explicit HeapPtr(T* p = nullptr) : p_(p) {}
    ~HeapPtr() { reset(); }
    HeapPtr(const HeapPtr&) = delete;
    HeapPtr& operator=(const HeapPtr&) = delete;
    T* get() const { return p_; }
    T** out() {
        reset();
        return &p_;
    }
    void reset(T* p = nullptr) {
        if (p_ != nullptr)
            LocalFree(p_);
        p_ = p;
    }

private:
    T* p_;
};

// A BSTR, made from 16-bit text, received from a call or taken over.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const OLECHAR* text) : b_(SysAllocString(text)) {}
    explicit Bstr(const char16_t* text) : Bstr(reinterpret_cast<const OLECHAR*>(text)) {}
    // Owns a BSTR allocated elsewhere (SysAllocStringLen, a test's own).
    static Bstr Adopt(BSTR b) {
        Bstr owner;
        owner.b_ = b;
        return owner;
    }
    ~Bstr() { SysFreeString(b_); }
    Bstr(Bstr&& other) noexcept : b_(other.b_) { other.b_ = nullptr; }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }
    BSTR* out() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }

private:
    BSTR b_ = nullptr;
};

// A VARIANT that is cleared when it goes.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* out() {
        VariantClear(&v_);
        return &v_;
    }
    const VARIANT& get() const { return v_; }

private:
    VARIANT v_;
};

// A file descriptor, closed on every path.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace devplatform

#endif
