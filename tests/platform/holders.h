// Small owners used by the platform tests: each releases what it holds once.
#ifndef TESTS_PLATFORM_HOLDERS_H
#define TESTS_PLATFORM_HOLDERS_H

#include <devplatform/com.h>
#include <devplatform/holders.h>
#include <devplatform/oleauto.h>

#include <cstdlib>
#include <optional>
#include <string>

using devplatform::Bstr;
using devplatform::ComPtr;

// COM initialised on this thread for the holder's lifetime.
class ComApartment {
public:
    explicit ComApartment(DWORD model = COINIT_MULTITHREADED)
        : hr_(CoInitializeEx(nullptr, model)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

// An environment variable set (or unset, for a null value) until the holder
// goes, then put back as it was.
class EnvSetting {
public:
    EnvSetting(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvSetting() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline std::u16string Text(const WCHAR* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

#endif
