#include "pages/about/privacy_policy_screen.h"

#include "pages/about/link_opener.h"
#include "pages/screen_support.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/quiet_scroll_bar.h"

#include <QCoroTask>
#include <QFile>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace korvo {

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct PrivacyPolicyScreen::Steps
{
    // Reads the asset as UTF-8 text and parses it into the document shown.
    static QCoro::Task<> parseHtml(PrivacyPolicyScreen *screen);
};

PrivacyPolicyScreen::PrivacyPolicyScreen(QWidget *parent)
    : sardel::View(parent)
    , m_browser(new QTextBrowser)
{
    setObjectName(QStringLiteral("PrivacyPolicyScreen"));
    keep(m_browser);
    m_browser->setObjectName(QStringLiteral("policyText"));
    m_browser->setAccessibleName(sardel::tr(QStringLiteral("privacy_policy")));
    m_browser->setFrameShape(QFrame::NoFrame);
    // Links are ours to open: the browser widget itself follows none.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setFont(InterText::fontFor(styled(16)));
    // The toolkit's own handle is as white as the page around it.
    makeQuietScrollBar(m_browser->verticalScrollBar());
    connect(m_browser, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { openPolicyLink(url.toString(QUrl::FullyEncoded)); });
    // Parsed once the page shows "Loading".
    const QPointer<PrivacyPolicyScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            Steps::parseHtml(self);
    }, Qt::QueuedConnection);
}

QCoro::Task<> PrivacyPolicyScreen::Steps::parseHtml(PrivacyPolicyScreen *screen)
{
    QFile file(sardel::AppHost::assetPath(QString::fromLatin1(kAsset)));
    QString html;
    if (file.open(QIODevice::ReadOnly))
        html = QString::fromUtf8(file.readAll());
    else
        printl("The privacy policy could not be read", LogType::error);
    auto *document = new QTextDocument(screen->m_browser);
    document->setDefaultFont(screen->m_browser->font());
    document->setHtml(html);
    screen->m_document = document;
    screen->markNeedsBuild();
    co_return;
}

QWidget *PrivacyPolicyScreen::build()
{
    auto *content = new QWidget;
    fillBackground(content, Qt::white);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr(QStringLiteral("privacy_policy"))));
    if (!m_document) {
        auto *loading = new InterText(QStringLiteral("Loading"), std::nullopt, Qt::AlignCenter);
        loading->setObjectName(QStringLiteral("policyLoading"));
        layout->addWidget(loading, 1);
        return content;
    }
    if (m_browser->document() != m_document) {
        m_browser->setDocument(m_document);
    }
    auto *box = new QWidget;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(20, 10, 20, 10);
    boxLayout->addWidget(m_browser);
    m_browser->show();
    layout->addWidget(box, 1);
    return content;
}

} // namespace korvo
