// Loaded into the program by the screen tour (LD_PRELOAD), never linked into
// it. A translation moves buttons and links, so a click placed for the English
// layout misses in German or Thai; the tour's steps therefore name the widget a
// click is meant for, and this moves each such click onto that widget.
//
// KORVO_LOOK_TAPS names a file of lines "X Y TARGET", in the order the clicks
// are played: when a click arrives at X,Y (relative to the main window), it is
// held back and played again, through xdotool, at the centre of TARGET's
// visible part. TARGET is an object name ("signInButton"), "name@N" for the
// N-th visible widget of that name, "name:ROW" for a row of the item view of
// that name, "outer/name" for one inside the widget named outer. A target that cannot be found leaves the click where it was.
// KORVO_LOOK_CLICKS names a file that gets, for every click, where it landed
// and the chain of named widgets under it: how the steps' targets are found.
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <deque>

namespace {

struct Tap {
    QPoint at;
    QString target;
};

QWidget *mainWindow()
{
    QWidget *largest = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip)
            continue;
        if (!largest || top->width() * top->height() > largest->width() * largest->height())
            largest = top;
    }
    return largest;
}

QRect visiblePart(QWidget *widget)
{
    const QRect inWindow = QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size())
                               .intersected(widget->window()->rect());
    const QRegion region = widget->visibleRegion();
    QRect part = region.isEmpty() ? widget->rect() : region.boundingRect();
    part.translate(widget->mapTo(widget->window(), QPoint(0, 0)));
    part = part.intersected(inWindow);
    return part.isEmpty() ? QRect() : part.translated(widget->window()->geometry().topLeft());
}

// Popups and modal dialogs first: they stand above the rest.
QList<QWidget *> searchOrder()
{
    QList<QWidget *> tops;
    if (QWidget *popup = QApplication::activePopupWidget())
        tops.append(popup);
    if (QWidget *modal = QApplication::activeModalWidget())
        tops.append(modal);
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && !tops.contains(top))
            tops.append(top);
    return tops;
}

// The visible widgets of a name inside the scopes, in the order they are made.
QList<QWidget *> visibleNamed(const QList<QWidget *> &scopes, const QString &name)
{
    QList<QWidget *> visible;
    for (QWidget *scope : scopes) {
        QList<QWidget *> found = scope->findChildren<QWidget *>(name);
        if (scope->objectName() == name)
            found.prepend(scope);
        for (QWidget *widget : found)
            if (widget->isVisible() && !visiblePart(widget).isEmpty() && !visible.contains(widget))
                visible.append(widget);
    }
    return visible;
}

struct Place {
    QWidget *widget = nullptr;
    QPoint at; // global; null when the target cannot be found
};

// Where a target is clicked. "outer/inner" looks for inner inside the first
// visible outer.
Place locate(const QString &target)
{
    QList<QWidget *> scopes = searchOrder();
    const QStringList steps = target.split(QLatin1Char('/'));
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        const QList<QWidget *> outer = visibleNamed(scopes, steps[i]);
        if (outer.isEmpty())
            return {};
        scopes = {outer.first()};
    }
    QString name = steps.last();
    int row = -1;
    int nth = 0;
    if (const int colon = name.lastIndexOf(QLatin1Char(':')); colon > 0) {
        row = name.mid(colon + 1).toInt();
        name.truncate(colon);
    } else if (const int at = name.lastIndexOf(QLatin1Char('@')); at > 0) {
        nth = name.mid(at + 1).toInt();
        name.truncate(at);
    }
    for (QWidget *widget : visibleNamed(scopes, name)) {
        if (row >= 0) {
            auto *view = qobject_cast<QAbstractItemView *>(widget);
            if (!view || !view->model() || row >= view->model()->rowCount(view->rootIndex()))
                continue;
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            view->scrollTo(index);
            return {view->viewport(), view->viewport()->mapToGlobal(view->visualRect(index).center())};
        }
        if (nth-- == 0)
            return {widget, visiblePart(widget).center()};
    }
    return {};
}

// Whether a click at `global` already reaches the place: on the widget (for a
// row, inside the row's rectangle).
bool reaches(const Place &place, const QPoint &global)
{
    QWidget *hit = QApplication::widgetAt(global);
    if (!hit || (hit != place.widget && !place.widget->isAncestorOf(hit)))
        return false;
    if (auto *view = qobject_cast<QAbstractItemView *>(place.widget->parentWidget());
        view && place.widget == view->viewport())
        return view->indexAt(view->viewport()->mapFromGlobal(global))
               == view->indexAt(view->viewport()->mapFromGlobal(place.at));
    return true;
}

QString describe(QWidget *widget, const QPoint &global)
{
    QStringList chain;
    for (QWidget *at = widget; at && chain.size() < 5; at = at->parentWidget()) {
        QString part = QString::fromLatin1(at->metaObject()->className());
        if (!at->objectName().isEmpty())
            part += QLatin1Char('#') + at->objectName();
        if (auto *view = qobject_cast<QAbstractItemView *>(at)) {
            const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(global));
            if (index.isValid())
                part += QStringLiteral(":%1").arg(index.row());
        }
        chain.append(part);
    }
    return chain.join(QStringLiteral(" < "));
}

class ClickLocator : public QObject {
public:
    explicit ClickLocator(QObject *parent) : QObject(parent)
    {
        QFile file(QString::fromLocal8Bit(qgetenv("KORVO_LOOK_TAPS")));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&file);
            while (!in.atEnd()) {
                const QStringList words = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (words.size() == 3)
                    m_taps.push_back({QPoint(words[0].toInt(), words[1].toInt()), words[2]});
            }
        }
        m_log.setFileName(QString::fromLocal8Bit(qgetenv("KORVO_LOOK_CLICKS")));
        if (!m_log.fileName().isEmpty())
            (void)m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Taken at the window, before any widget (or an open popup) sees it.
        if (!qobject_cast<QWindow *>(watched) || !event->spontaneous())
            return false;
        if (event->type() == QEvent::MouseButtonRelease && m_swallowRelease) {
            m_swallowRelease = false;
            return true;
        }
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        QWidget *main = mainWindow();
        const QPoint local = main ? global - main->geometry().topLeft() : global;
        if (m_log.isOpen()) {
            QTextStream(&m_log) << local.x() << ' ' << local.y() << ' '
                                << describe(QApplication::widgetAt(global), global) << '\n';
            m_log.flush();
        }
        if (m_taps.empty() || (m_taps.front().at - local).manhattanLength() > 4)
            return false;
        const Tap tap = m_taps.front();
        m_taps.pop_front();
        const Place place = locate(tap.target);
        if (place.at.isNull() || reaches(place, global))
            return false;
        const QPoint target = place.at;
        if (m_log.isOpen()) {
            QTextStream(&m_log) << "  moved to " << tap.target << " at " << target.x() << ' ' << target.y()
                                << '\n';
            m_log.flush();
        }
        m_swallowRelease = true;
        QTimer::singleShot(0, this, [target] {
            QProcess::startDetached(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QString::number(target.x()),
                                     QString::number(target.y()), QStringLiteral("click"), QStringLiteral("1")});
        });
        return true;
    }

private:
    std::deque<Tap> m_taps;
    QFile m_log;
    bool m_swallowRelease = false;
};

void install()
{
    if (qEnvironmentVariableIsEmpty("KORVO_LOOK_TAPS") && qEnvironmentVariableIsEmpty("KORVO_LOOK_CLICKS"))
        return;
    // Once the application object is whole: this runs inside its constructor.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
            app->installEventFilter(new ClickLocator(app));
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
