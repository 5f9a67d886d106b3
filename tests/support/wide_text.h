// 16-bit text helpers and small owners for tests.
#ifndef TESTS_SUPPORT_WIDE_TEXT_H
#define TESTS_SUPPORT_WIDE_TEXT_H

#include <devplatform/heap.h>
#include <devplatform/oleauto.h>
#include <devplatform/types.h>

#include <ostream>
#include <string>

inline const WCHAR* W(const char16_t* text) {
    return reinterpret_cast<const WCHAR*>(text);
}
inline const WCHAR* W(const std::u16string& text) {
    return W(text.c_str());
}

// The text up to its terminator; "(null)" for a null pointer.
inline std::u16string U(const WCHAR* text) {
    return text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"(null)";
}

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Owns a general-heap block (LocalFree).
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

// Owns one COM reference.
template <class T> class ComPtr {
public:
    explicit ComPtr(T* p = nullptr) : p_(p) {}
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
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
    T* p_;
};

// Owns a BSTR.
class Bstr {
public:
    explicit Bstr(const char16_t* text) : b_(SysAllocString(W(text))) {}
    Bstr() : b_(nullptr) {}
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

#endif
