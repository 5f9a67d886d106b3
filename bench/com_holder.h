// Owns one COM interface pointer and releases it once.
#ifndef CMUTILS_BENCH_COM_HOLDER_H
#define CMUTILS_BENCH_COM_HOLDER_H

#include <devplatform/oleauto.h>

namespace bench {

template <class T> class Com {
public:
    Com() = default;
    explicit Com(T* p) : p_(p) {}
    ~Com() { Reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// Owns one BSTR.
class Bstr {
public:
    explicit Bstr(const char16_t* text)
        : b_(SysAllocString(reinterpret_cast<const OLECHAR*>(text))) {}
    Bstr() = default;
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
    BSTR b_ = nullptr;
};

} // namespace bench

#endif
