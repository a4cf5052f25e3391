// Network pictures: the placeholder while loading, the loaded picture faded in,
// the fallback when the load fails, and the fit modes.

#include "sardel/ui/app_host.h"
#include "sardel/ui/network_image.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/preload_initializations.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace sardel;
using korvo::test::Answer;
using korvo::test::StandIn;
using korvo::test::waitUntil;

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a server answer with only a status and a body; tests set headers, drop or delayMs on it
// afterwards as they need.
Answer answer(int status, QByteArray body)
{
    Answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// What the widget draws at its centre.
QColor centre(NetworkImage &widget)
{
    // grab paints the whole widget. Reading only the centre pixel is enough because every picture
    // checked this way is a single colour.
    const QImage shot = widget.grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

class NetworkImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The placeholder and fallback are written into a temporary directory that the app host
        // then uses, so their colours are known: red for the placeholder, blue for the fallback.
        ASSERT_TRUE(assets.isValid());
        filled({10, 10}, Qt::red).save(assets.filePath(QStringLiteral("placeholder.png")));
        QFile svg(assets.filePath(QStringLiteral("fallback.svg")));
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        // The fallback is an SVG of a 10x10 blue rectangle; a failed load must show blue at the
        // centre.
        svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#0000ff"/></svg>)");
        svg.close();
        // From here on, asset names such as placeholder.png resolve inside this temporary
        // directory.
        AppHost::initForTests(nullptr, nullptr, assets.path());
        // The app's own wiring: pictures go through the app's HTTP layer.
        korvo::MyHttpOverrides::install();
        ASSERT_TRUE(NetworkImage::hasRequestStarter());

        picture = std::make_unique<NetworkImage>();
        picture->resize(100, 50);
        picture->setPlaceholder(QStringLiteral("placeholder.png"));
        picture->setFallback(QStringLiteral("fallback.svg"));
        // Fill with no fade, so by default a loaded picture covers the whole widget at once;
        // single tests override both.
        picture->setFit(NetworkImage::Fit::Fill);
        picture->setFadeDuration(0);
    }
    // Returns whether the status left Loading, as Loaded or Failed, before waitUntil stopped
    // waiting.
    bool settled() { return waitUntil([&] { return picture->status() != NetworkImage::Status::Loading; }); }

    // Members are destroyed in reverse order, so picture goes first, then server, then the
    // temporary assets.
    QTemporaryDir assets;
    StandIn server;
    std::unique_ptr<NetworkImage> picture;
};

} // namespace

TEST_F(NetworkImages, APictureLoadsOverThePlaceholder)
{
    Answer car = answer(200, png(filled({40, 20}, Qt::green)));
    car.headers = {{"Content-Type", "image/png"}};
    server.on("GET", "/car.png", car);
    // A real fade here, so the test can see the placeholder during loading and must wait for
    // fadeProgress to reach 1 before expecting pure green.
    picture->setFadeDuration(300);
    EXPECT_EQ(centre(*picture), QColor(Qt::red));
    picture->setUrl(server.url(QStringLiteral("/car.png")));
    EXPECT_EQ(picture->status(), NetworkImage::Status::Loading);
    // Right after setUrl the status is Loading and the red placeholder is still drawn.
    EXPECT_EQ(centre(*picture), QColor(Qt::red));
    ASSERT_TRUE(settled());
    EXPECT_EQ(picture->status(), NetworkImage::Status::Loaded);
    EXPECT_EQ(picture->image().size(), QSize(40, 20));
    // Loaded alone is not enough: during the 300 ms fade the centre is a mix of red and green.
    ASSERT_TRUE(waitUntil([&] { return picture->fadeProgress() >= 1; }));
    EXPECT_EQ(centre(*picture), QColor(Qt::green));

    // The same address again (a rebuild) does not load it again.
    picture->setUrl(server.url(QStringLiteral("/car.png")));
    EXPECT_EQ(picture->status(), NetworkImage::Status::Loaded);
    // A single request in total shows that the repeated setUrl with the same address reused the
    // loaded picture.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(NetworkImages, AFailedLoadShowsTheFallback)
{
    Answer dropped = answer(200, png(filled({4, 4}, Qt::green)));
    dropped.drop = true;
    // Three different failures: a 404, an answer marked drop, and a 200 whose body is not an
    // image. Each must end Failed with the blue fallback.
    server.on("GET", "/missing.png", answer(404, "not here"));
    server.on("GET", "/dropped.png", dropped);
    server.on("GET", "/text.png", answer(200, "this is not a picture"));
    // The same widget is reused, so each address replaces the previous result; image() must be
    // null again every time.
    for (const char *path : {"/missing.png", "/dropped.png", "/text.png"}) {
        SCOPED_TRACE(path);
        picture->setUrl(server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(settled());
        EXPECT_EQ(picture->status(), NetworkImage::Status::Failed);
        EXPECT_TRUE(picture->image().isNull());
        EXPECT_EQ(centre(*picture), QColor(Qt::blue));
    }
}

TEST_F(NetworkImages, AnEmptyOrUnusableAddressSendsNothing)
{
    // An empty address, text that is no URL, and a file: address. Each fresh widget must fail at
    // once, inside setUrl, and draw the fallback.
    for (const QString &url : {QString(), QStringLiteral("not a url"), QStringLiteral("file:///etc/passwd")}) {
        SCOPED_TRACE(url.toStdString());
        NetworkImage fresh;
        fresh.resize(20, 20);
        fresh.setFallback(QStringLiteral("fallback.svg"));
        fresh.setUrl(url);
        EXPECT_EQ(fresh.status(), NetworkImage::Status::Failed);
        EXPECT_EQ(centre(fresh), QColor(Qt::blue));
    }
    // Lets any queued work run before checking that the server got no request at all.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetworkImages, DestroyedWhileLoadingIsHarmless)
{
    // The 300 ms delay lets the widget be destroyed after the request has reached the server but
    // before the answer comes.
    Answer slow = answer(200, png(filled({4, 4}, Qt::green)));
    slow.delayMs = 300;
    server.on("GET", "/slow.png", slow);
    picture->setUrl(server.url(QStringLiteral("/slow.png")));
    EXPECT_EQ(picture->status(), NetworkImage::Status::Loading);
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }));
    picture.reset();
    // The answer comes after the widget has gone.
    EXPECT_FALSE(waitUntil([] { return false; }, 500));
}

TEST_F(NetworkImages, FitModesScaleThePicture)
{
    // 50x50: a blue band along the top, green below; drawn into 100x50.
    QImage banded = filled({50, 50}, Qt::green);
    // The blue band covers rows 0 to 9 across all 50 columns.
    QPainter(&banded).fillRect(0, 0, 50, 10, Qt::blue);
    server.on("GET", "/banded.png", answer(200, png(banded)));
    picture->setUrl(server.url(QStringLiteral("/banded.png")));
    ASSERT_TRUE(settled());
    struct Case
    {
        NetworkImage::Fit fit;
        const char *name;
        QColor leftEdge, topMiddle; // at (5, 25) and (50, 2)
    };
    // With the 50x50 picture in the 100x50 widget: Contain scales it to 50x50 at x 25..74, so
    // (5,25) is uncovered and (50,2) lies in the band. Cover scales it to 100x100 and crops away
    // the 20-row band, so both points are green. Fill stretches only the width, so the band keeps
    // rows 0 to 9.
    const Case cases[] = {
        {NetworkImage::Fit::Contain, "contain", Qt::transparent, Qt::blue},
        {NetworkImage::Fit::Cover, "cover", Qt::green, Qt::green},
        {NetworkImage::Fit::Fill, "fill", Qt::green, Qt::blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        picture->setFit(c.fit);
        // Rendered into a transparent image, so any area the picture leaves uncovered reads as
        // transparent, as the Contain case expects.
        QImage shot(picture->size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        picture->render(&shot, {}, {}, QWidget::DrawChildren);
        EXPECT_EQ(shot.pixelColor(5, 25), c.leftEdge);
        EXPECT_EQ(shot.pixelColor(50, 2), c.topMiddle);
    }
}
