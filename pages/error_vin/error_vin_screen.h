#pragma once
// "Incorrect VIN Detected": shown in place of the current screen when a VIN
// fails validation. The user corrects the VIN in its field (or picks one of the
// middleware's suggestions), reads the typing tips or opens the live chat;
// "search" checks the corrected VIN and, once it is valid, replaces this
// screen with the searching screen and runs the lookup again.

#include "models/suggestion.h"
#include "sardel/ui/step.h"
#include "sardel/ui/view.h"

#include <QCoroFwd>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QLineEdit;

namespace sardel {
class ScrollArea;
}

namespace korvo {

class AppProvider;

class ErrorVinScreen final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorVinScreen)

public:
    explicit ErrorVinScreen(QWidget *parent = nullptr);
    ~ErrorVinScreen() override;

    // ---- State
    QLineEdit *field() const { return m_field; }
    int selectedSuggestion() const { return m_selectedSuggestion; }
    bool isLoadingSuggestions() const { return m_loadingSuggestions; }
    QString failedVin() const { return m_failedVin; }
    QString message() const { return m_message; }
    const std::vector<Suggestion> &suggestions() const { return m_suggestions; }
    bool isInvalid() const { return m_invalid; }
    bool isChecking() const { return m_checking; }
    const QStringList &tips() const { return m_tips; }

    // Each stores its value and rebuilds; nothing once the screen has gone.
    void setLoading(bool loading);
    void setInvalid(bool invalid);
    void setLoadingDecode(bool checking);
    void setErrorMessage(const QString &message);

    // Sets the message line and the invalid flag by the length of `text`.
    void vinValidator(const QString &text);

    // A tap on the suggestion at `position` of the list on show.
    void pickSuggestion(int position);
    // The "search" button: once the corrected VIN is accepted, its lookup starts
    // and the searching screen takes this screen's place.
    sardel::Step<> search();
    // The live-chat button.
    void openLiveChat();

    static constexpr int kNoSuggestion = 10000;
    static constexpr int kMaxContentWidth = 900;
    static constexpr int kSuggestionRowHeight = 70;
    static constexpr int kInvalidSnackbarMs = 2000;

protected:
    QWidget *build() override;

private:
    // The suggestions' load and the search's lookup: coroutines, defined in
    // the unit.
    sardel::Step<> getSuggestions();

    void opening();
    bool isShowing() const;

    QWidget *_buildVinForm();
    QWidget *_buildResultIcons();
    QWidget *_buildTipsSection();
    QWidget *_buildChat();
    QWidget *_buildSuggestions();
    QWidget *_buildSuggestionItem(int position, const Suggestion &suggestion);
    QWidget *_buildSearchButton();

    // The shared state, or null where none is registered (the screen then
    // shows its fixed texts and its actions do nothing).
    AppProvider *m_app = nullptr;
    QLineEdit *m_field;
    sardel::ScrollArea *m_scroll;
    int m_selectedSuggestion = kNoSuggestion;
    bool m_loadingSuggestions = false;
    QString m_failedVin;
    QString m_message;
    std::vector<Suggestion> m_suggestions;
    bool m_invalid = true;
    bool m_checking = false;
    QStringList m_tips;
};

} // namespace korvo
