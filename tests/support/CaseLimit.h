#pragma once
// Each test case runs within a limit of its own: a case that runs past it fails by its name,
// instead of holding its whole program until ctest kills it without saying which case hung.
#include <gtest/gtest.h>

#include <chrono>

namespace qorvtest {

//! A listener that ends the process, naming the case, when a case runs past `caseLimit` or the
//! program past `runLimit` (zero: none). A case that overran cannot be stopped where it stands,
//! so the process ends with status 1 after one line on stderr.
class CaseLimit : public ::testing::EmptyTestEventListener {
public:
    CaseLimit(std::chrono::seconds caseLimit, std::chrono::seconds runLimit);
    ~CaseLimit() override;
    CaseLimit(const CaseLimit &) = delete;
    CaseLimit &operator=(const CaseLimit &) = delete;

    void OnTestStart(const ::testing::TestInfo &info) override;
    void OnTestEnd(const ::testing::TestInfo &info) override;

private:
    std::chrono::seconds caseLimit_;
    std::chrono::steady_clock::time_point runEnd_;
    bool runLimited_;
};

} // namespace qorvtest
