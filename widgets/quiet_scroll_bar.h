#pragma once
// The app's quiet scroll bar: a thin grey handle on a light track, the handle
// plain to tell from the track on a white page.

class QScrollBar;

namespace korvo {

void makeQuietScrollBar(QScrollBar *bar);

} // namespace korvo
