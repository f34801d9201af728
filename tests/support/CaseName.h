// Names of the cases of parameterised tests, made from what each case is about (its script
// line, its name), so test listings, CTest and failures read as the cases do instead of as
// the bytes of the parameter.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// Letters and digits kept, every other run of characters one '_', at most 48 characters,
// then the case's index, which keeps two cases of one text apart: "FLAG_SETVALUE_f_1_0".
inline std::string caseName(std::string_view text, std::size_t index) {
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
        if (name.size() >= 48) {
            break;
        }
    }
    if (!name.empty() && name.back() != '_') {
        name += '_';
    }
    return name + std::to_string(index);
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a parameter with a text `field`.
template <auto Field>
struct CaseNamedBy {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return caseName(info.param.*Field, info.index);
    }
};

}  // namespace testing_support
