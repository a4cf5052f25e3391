// A recall card in the languages whose "View recall details" is long: the card
// fits a third of the result column, its link wraps inside it and no text is
// cut, so the row of cards never grows past the page.

#include "pages/upcoming_services/upcoming_cards.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace korvo::test {
namespace {

// A card on its own: no shared state, its timers on the real clock.
class RecallCardTest : public AppFixture
{
protected:
    RecallCardTest() : AppFixture(Ground{.sharedState = false, .manualClock = false}) {}
};

TEST_F(RecallCardTest, TheDetailsLinkWrapsInsideAThirdOfTheColumn)
{
    // At the window's smallest size the result column holds three cards 263 wide.
    constexpr int kCardWidth = 263;
    for (const char *language : {"en", "es", "de", "fr", "pt", "th", "zh", "ar"}) {
        SCOPED_TRACE(language);
        sardel::Translations::instance().setLocale({QString::fromLatin1(language), QString()});
        Recall recall;
        recall.recallNumber = "21V101000";
        QWidget holder;
        auto *card = new RecallCard(recall, &holder);
        EXPECT_LE(card->minimumSizeHint().width(), kCardWidth);
        card->setGeometry(0, 0, kCardWidth, RecallCard::kHeight);
        holder.resize(kCardWidth, RecallCard::kHeight);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        for (QLabel *label : card->findChildren<QLabel *>()) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            EXPECT_GE(label->width(), label->minimumSizeHint().width());
            EXPECT_TRUE(card->rect().contains(QRect(label->mapTo(card, QPoint(0, 0)), label->size())));
        }
        auto *details = card->findChild<QAbstractButton *>(QStringLiteral("viewRecallDetails"));
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->accessibleName(), sardel::tr("view_recall_details"));
    }
}

} // namespace
} // namespace korvo::test
