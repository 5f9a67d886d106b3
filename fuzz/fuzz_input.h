// Reads a fuzzer's bytes as a sequence of small values and 16-bit texts.
// A text runs to the next zero byte; byte 0x01 takes the next two bytes as
// one 16-bit unit (little-endian), so seeds stay readable while any unit,
// zero and surrogates included, can be reached.
#ifndef FUZZ_FUZZ_INPUT_H
#define FUZZ_FUZZ_INPUT_H

#include <devplatform/types.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }

    uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }

    uint32_t Word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }

    std::u16string Text() {
        std::u16string text;
        while (!Empty()) {
            uint8_t b = data_[at_++];
            if (b == 0)
                break;
            if (b == 1) {
                uint16_t unit = Byte();
                unit = static_cast<uint16_t>(unit | (Byte() << 8));
                text.push_back(static_cast<char16_t>(unit));
            } else {
                text.push_back(static_cast<char16_t>(b));
            }
        }
        return text;
    }

    // The rest of the input as 16-bit units, two bytes each.
    std::u16string RestAsUnits() {
        std::u16string text;
        while (at_ + 1 < size_) {
            text.push_back(static_cast<char16_t>(data_[at_] | (data_[at_ + 1] << 8)));
            at_ += 2;
        }
        at_ = size_;
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Texts that stay alive while an argument list points into them.
class FuzzTexts {
public:
    const WCHAR* Keep(std::u16string text) {
        kept_.push_back(std::move(text));
        return reinterpret_cast<const WCHAR*>(kept_.back().c_str());
    }
    // Up to three arguments, each a text of the input.
    std::list<const WCHAR*> Args(FuzzInput& in) {
        std::list<const WCHAR*> args;
        for (int n = in.Byte() % 4; n > 0; --n)
            args.push_back(Keep(in.Text()));
        return args;
    }

private:
    std::list<std::u16string> kept_;
};

#endif
