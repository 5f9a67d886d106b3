// Small owners for what the library and the DOM hand out: each releases its
// resource exactly once, on every path.
#ifndef CMQUERY_OWNERS_H
#define CMQUERY_OWNERS_H

#include <devplatform/heap.h>
#include <devplatform/oleauto.h>

namespace cmquery {

// Text from the general heap (the library's results): LocalFree.
class HeapText {
public:
    explicit HeapText(WCHAR* text) : text_(text) {}
    ~HeapText() { LocalFree(text_); }
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;
    const WCHAR* get() const { return text_; }

private:
    WCHAR* text_;
};

// One COM reference.
template <class T> class ComRef {
public:
    explicit ComRef(T* p = nullptr) : p_(p) {}
    ~ComRef() { reset(); }
    ComRef(ComRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** out() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_ != nullptr)
            p_->Release();
        p_ = nullptr;
    }

private:
    T* p_;
};

// A BSTR, made from 16-bit text or received from the DOM.
class Bstr {
public:
    Bstr() : b_(nullptr) {}
    explicit Bstr(const WCHAR* text) : b_(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b_; }
    BSTR* out() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }

private:
    BSTR b_;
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

} // namespace cmquery

#endif
