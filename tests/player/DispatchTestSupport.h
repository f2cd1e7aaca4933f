#pragma once
// The dispatcher tests' player: the NULL driver (no display) in a fixture folder with the
// English configuration, a first script played and drawn so that the dispatcher is ready, and
// Run(), one statement through the real parser and the dispatcher. OneLine: one statement
// parsed alone, for the value conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "player/CommandValues.h"
#include "script/Doit.h"
#include "script/Parser.h"

namespace playertest {

class DispatchPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        MakeFiles();
        player_.reset(qorv::createQorvplayer(160, 120, false));
        access_.reset(new qorv::QorvPlayerTestAccess(*player_));
        std::wstring text = L"//! QORV Version 3.0\ncaptionout()\ncaptionout()\n";
        ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
        player_->Draw();
    }
    void TearDown() override {
        access_.reset();
        player_.reset();
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    //! Writes the case's files into the folder, before the player is made.
    virtual void MakeFiles() {}

    void Run(const std::string &statement) {
        const std::wstring text =
            L"//! QORV Version 3.0\n" + std::wstring(statement.begin(), statement.end()) + L"\n";
        qorv::Parser parser;
        qorv::Doit *head = parser.ParseC(text.c_str(), true);
        ASSERT_TRUE(head != nullptr && head->next != nullptr) << statement;
        access_->Trigger(head->next);
    }

    FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
    std::unique_ptr<qorv::QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

//! Parses one statement and keeps its line.
class OneLine {
public:
    explicit OneLine(const std::wstring &statement) : parser_(new qorv::Parser) {
        const std::wstring text = L"//! QORV Version 3.0\n" + statement + L"\n";
        qorv::Doit *head = parser_->ParseC(text.c_str(), true);
        line_ = head != nullptr ? head->next : nullptr;
    }
    qorv::Doit *line() const { return line_; }
    qorv::SParameter operator[](const char *key) const {
        return qorv::CommandValues::At(line_, qorv::QorvPlayerTestAccess::Lookfor(line_, key));
    }

private:
    std::unique_ptr<qorv::Parser> parser_;
    qorv::Doit *line_ = nullptr;
};

} // namespace playertest
