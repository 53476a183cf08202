/*
 * Checks the login-item texts and the LoginState a settings form keeps. read builds the state from
 * the item. change asks the item once, records in the defaults that a choice was made, and then
 * shows what the item reports. refresh follows the item's status text without touching the switch
 * or a standing error.
 */
#include "forms/LoginStatus.h"

#include "defaults/FakeDefaults.h"
#include "login/FakeLoginItem.h"
#include <gtest/gtest.h>

namespace sayloft {
namespace {

using Status = LoginItem::Status;

TEST(LoginStatus, TextsOfTheFourStatuses)
{
    const std::pair<Status, QString> cases[] = {
        { Status::Enabled, "On" },
        { Status::RequiresApproval, "Needs approval in Settings › Login Items" },
        { Status::NotFound, "Not available for this copy" },
        { Status::NotRegistered, "Off" },
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(LoginStatus::text(status), text);
        FakeLoginItem item;
        item.setStatus(status);
        // A new form shows the switch on only for an enabled item, approval pending included.
        EXPECT_EQ(LoginState::read(item), (LoginState { status == Status::Enabled, text, std::nullopt }));
    }
}

TEST(LoginStatus, TheSwitchAsksTheItemOnceRecordsTheChoiceAndShowsWhatTheItemSays)
{
    const struct
    {
        const char* name;
        bool on;
        std::optional<std::string> failure;
        std::optional<Status> scripted;
        LoginState expected;
    } cases[] = {
        { "on", true, std::nullopt, std::nullopt, { true, "On", std::nullopt } },
        { "off", false, std::nullopt, std::nullopt, { false, "Off", std::nullopt } },
        { "refused", true, "Could not write the entry", std::nullopt,
            { false, "Off", "Could not write the entry: Operation not permitted" } },
        // Waiting for approval counts as on after a change, unlike when the form opens.
        { "needs approval", true, std::nullopt, Status::RequiresApproval,
            { true, "Needs approval in Settings › Login Items", std::nullopt } },
        { "not found", true, std::nullopt, Status::NotFound, { false, "Not available for this copy", std::nullopt } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        FakeLoginItem item;
        FakeDefaults defaults;
        if (entry.failure) {
            // failNext makes the item's next change fail. The expected error pairs the given text
            // with ": Operation not permitted".
            item.failNext(*entry.failure);
        }
        // With no scripted status the item's status follows the request, on or off. A scripted
        // status is what the item reports after the change instead.
        item.setStatus(entry.scripted);
        LoginState state = LoginState::read(item);
        LoginStatus::change(state, entry.on, item, defaults);
        EXPECT_EQ(item.calls(), std::vector<bool> { entry.on });
        EXPECT_EQ(defaults.writes(),
            (std::vector<FakeDefaults::Write> { { "com.sayloft.app", "startAtLoginChosen", DefaultsValue(true) } }));
        // After a failure the switch falls back to off with the error kept, as in the "refused"
        // case.
        EXPECT_EQ(state, entry.expected);
    }
}

TEST(LoginStatus, AnErrorStaysThroughPollsUntilAChangeSucceeds)
{
    FakeLoginItem item;
    FakeDefaults defaults;
    LoginState state = LoginState::read(item);
    item.failNext("Could not write the entry");
    LoginStatus::change(state, true, item, defaults);
    ASSERT_TRUE(state.error);

    // The entry appears behind the form's back: only the text follows.
    item.setStatus(Status::Enabled);
    LoginStatus::refresh(state, item);
    EXPECT_EQ(state.status, "On");
    EXPECT_FALSE(state.startAtLogin);
    EXPECT_TRUE(state.error);

    // Clearing the script lets the next change succeed and report the status it asked for.
    item.setStatus(std::nullopt);
    LoginStatus::change(state, true, item, defaults);
    // A successful change clears the error and the switch follows the item again.
    EXPECT_EQ(state, (LoginState { true, "On", std::nullopt }));
}

} // namespace
} // namespace sayloft
