#pragma once

#include "tests/support/QStringPrinter.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>

// What a check gave for one case of a table: nothing when message is empty, otherwise a refusal with exactly that
// message for field. Refusal is CheckRefusal or SettingRefusal, whose m_field names the field to focus.
template <typename Refusal, typename Field>
void ExpectRefusal(const std::optional<Refusal>& refusal, const QString& message, Field field) {
    if (message.isEmpty()) {
        EXPECT_FALSE(refusal.has_value()) << refusal->m_message.toStdString();
        return;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->m_message, message);
    EXPECT_EQ(refusal->m_field, field);
}
