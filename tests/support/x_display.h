#pragma once
// A client of the test's own X server: finds the program's window, reads its
// pixels back, sends real input through the XTEST extension and reads the
// texts the screen shows with tesseract. What reaches the display is what the
// user sees; a widget's own rendering would prove nothing.

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace korvo::test {

// One word the OCR found, with its box in root-window pixels.
struct ScreenWord
{
    QString text;
    QRect box;
};

class XDisplay
{
public:
    explicit XDisplay(const QString &display)
    {
        c = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        width = screen->width_in_pixels;
        height = screen->height_in_pixels;
    }
    ~XDisplay()
    {
        if (c)
            xcb_disconnect(c);
    }
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool ok() const { return c && !xcb_connection_has_error(c) && root; }

    std::string name(xcb_window_t window) const
    {
        auto *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string text;
        if (reply) {
            text.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                        size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return text;
    }

    // The first viewable top-level window that `accept` takes (no window manager
    // runs, so top-level windows are the root's children).
    template<class Accept>
    std::optional<xcb_window_t> viewableTopLevel(Accept accept) const
    {
        auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<xcb_window_t> found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto *attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (viewable && accept(children[i]))
                found = children[i];
        }
        std::free(tree);
        return found;
    }

    // The program's main window, once it is viewable.
    std::optional<xcb_window_t> viewableMainWindow() const
    {
        return viewableTopLevel([this](xcb_window_t window) { return name(window) == "Korvo"; });
    }

    // The colour of one pixel of `window`, read back from the server.
    std::optional<uint32_t> pixel(xcb_window_t window, int x, int y) const
    {
        auto *image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
        if (!image)
            return std::nullopt;
        std::optional<uint32_t> value;
        if (xcb_get_image_data_length(image) >= 4) {
            const uint8_t *data = xcb_get_image_data(image);
            value = uint32_t(data[2]) << 16 | uint32_t(data[1]) << 8 | uint32_t(data[0]);
        }
        std::free(image);
        return value;
    }

    // The whole screen as the server holds it (a 24-bit screen, 32 bits a pixel).
    QImage screenshot() const
    {
        auto *image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, uint16_t(width), uint16_t(height), ~0u),
            nullptr);
        if (!image)
            return {};
        QImage picture;
        if (xcb_get_image_data_length(image) >= width * height * 4) {
            picture = QImage(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32).copy();
        }
        std::free(image);
        return picture;
    }

    void click(QPoint at) const
    {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x()), int16_t(at.y()), 0);
        xcb_flush(c);
        QThread::msleep(50);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }

    // Types lower-case letters and digits, one key press and release each.
    bool type(const std::string &text) const
    {
        for (const char ch : text) {
            const std::optional<xcb_keycode_t> key = keycodeFor(uint32_t(uint8_t(ch)));
            if (!key)
                return false;
            xcb_test_fake_input(c, XCB_KEY_PRESS, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
            QThread::msleep(20);
        }
        return true;
    }

    static bool haveOcr() { return !QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty(); }

    // The words tesseract reads off `picture`, with their boxes.
    static std::vector<ScreenWord> read(const QImage &picture)
    {
        std::vector<ScreenWord> words;
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/screen.png");
        // Read at twice the size in grey: small light texts on the brand colours
        // are otherwise missed.
        constexpr int kScale = 2;
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8)
                                .scaled(picture.size() * kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!grey.save(file))
            return words;
        QProcess ocr;
        // One thread: the suite runs many tests at once, and tesseract's own
        // threads only slow it down then.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        ocr.setProcessEnvironment(env);
        ocr.start(QStringLiteral("tesseract"), {file, QStringLiteral("stdout"), QStringLiteral("tsv")});
        if (!ocr.waitForFinished(60000)) {
            ocr.kill();
            ocr.waitForFinished();
            return words;
        }
        const QStringList lines = QString::fromUtf8(ocr.readAllStandardOutput()).split(QLatin1Char('\n'));
        // level page block par line word left top width height conf text
        for (const QString &line : lines) {
            const QStringList cells = line.split(QLatin1Char('\t'));
            if (cells.size() < 12 || cells[0] != QLatin1String("5"))
                continue;
            const QString text = cells[11].trimmed();
            if (text.isEmpty())
                continue;
            words.push_back({text, QRect(cells[6].toInt() / kScale, cells[7].toInt() / kScale,
                                         cells[8].toInt() / kScale, cells[9].toInt() / kScale)});
        }
        return words;
    }

    // The first word equal to `word` (ignoring case), or none.
    static std::optional<ScreenWord> find(const std::vector<ScreenWord> &words, const QString &word)
    {
        for (const ScreenWord &found : words)
            if (found.text.compare(word, Qt::CaseInsensitive) == 0)
                return found;
        return std::nullopt;
    }

    // All the words as one line of text, for messages and contains-checks.
    static QString joined(const std::vector<ScreenWord> &words)
    {
        QStringList texts;
        for (const ScreenWord &word : words)
            texts << word.text;
        return texts.join(QLatin1Char(' '));
    }

    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    int width = 0;
    int height = 0;

private:
    std::optional<xcb_keycode_t> keycodeFor(uint32_t keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *mapping = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
        if (!mapping)
            return std::nullopt;
        std::optional<xcb_keycode_t> found;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perCode = mapping->keysyms_per_keycode;
        for (int i = 0; i < count && !found; ++i)
            if (syms[i * perCode] == keysym)
                found = xcb_keycode_t(setup->min_keycode + i);
        std::free(mapping);
        return found;
    }
};

} // namespace korvo::test
