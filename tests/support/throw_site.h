// Checks the source position a CSimpleExcept carries: the line it names must
// be a throw statement, and one that writes out the exception's own message
// when it writes one.
#ifndef TESTS_SUPPORT_THROW_SITE_H
#define TESTS_SUPPORT_THROW_SITE_H

#include "wide_text.h"

#include <jxconnmgrutils.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

inline ::testing::AssertionResult ThrownWhereItSays(const CSimpleExcept& e) {
    if (e.m_pszFile == nullptr || e.m_nLine <= 0)
        return ::testing::AssertionFailure() << "no source position";
    std::ifstream source(e.m_pszFile);
    std::string line;
    for (int n = 0; n < e.m_nLine && std::getline(source, line); ++n) {
    }
    if (!source)
        return ::testing::AssertionFailure() << e.m_pszFile << " has no line " << e.m_nLine;
    // A message written on the line must be this one; a message taken from a
    // table is not on the line.
    const std::string message = "\"" + Narrow(U(e.m_pszMessage)) + "\"";
    const bool isThrow = line.find("CMQ_THROW(") != std::string::npos ||
                         line.find("throw CSimpleExcept(") != std::string::npos;
    const bool literal = line.find('"') != std::string::npos;
    if (!isThrow || (literal && line.find(message) == std::string::npos))
        return ::testing::AssertionFailure() << e.m_pszFile << ":" << e.m_nLine
                                             << " is not the throw of " << message << ": " << line;
    return ::testing::AssertionSuccess();
}

#endif
