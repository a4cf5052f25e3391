// The e-mail syntax check of the account forms.

#include "utils/email_syntax.h"

#include <gtest/gtest.h>

TEST(EmailRules, AddressesTakenAndRefused)
{
    // Each address is paired with whether isEmailAddress must accept it; the refused ones cover
    // blanks at either end or inside, missing or doubled parts around the @, dots at the edges of
    // the local part or doubled, and a short or numeric last label.
    const std::pair<const char *, bool> cases[] = {
        {"ann@example.com", true},
        {"Ann.Lee+cars@mail.example.co.uk", true},
        {"o'neil_99@x-y.io", true},
        {"", false},
        {" ann@example.com", false},
        {"ann@example.com ", false},
        {"ann lee@example.com", false},
        {"ann@example", false},
        {"ann@@example.com", false},
        {"@example.com", false},
        {"ann@.example.com", false},
        {"ann@-example.com", false},
        {"ann.@example.com", false},
        {"ann..lee@example.com", false},
        {"ann@example.c", false},
        {"ann@example.123", false},
    };
    // The failure output quotes the text, so leading or trailing blanks are visible.
    for (const auto &[text, taken] : cases)
        EXPECT_EQ(korvo::isEmailAddress(QString::fromUtf8(text)), taken) << '"' << text << '"';
}
