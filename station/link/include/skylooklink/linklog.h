// Log category of the camera link's per-frame and per-event lines (status
// frames, replies, slices, the events they raise). At 300 cameras these
// would fill the log by gigabytes a day, so their debug lines are off by
// default; QT_LOGGING_RULES="skylook.frames.debug=true" turns them on.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLinkFrames)
