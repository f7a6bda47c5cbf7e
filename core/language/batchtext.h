#pragma once

#include "engine/batchprogress.h"

#include <QString>

// The user's words for a batch's progress and end, made where they are shown: the status line, the
// window's title, the tray and the notification read them here. The batch tells values only
// (BatchProgress, BatchSummary).

// "转换中... 42%  第 2/5 个文件  剩余 01:23  速度 3.1x"; "--:--" and "--" until the speed is steady.
QString BatchProgressText(const BatchProgress &progress);
// "01:23", or "1:02:03" from an hour on.
QString ClockText(int seconds);

// The end of a batch in one line: "转换完成：4 个成功，1 个失败", "已经停止：2 个成功",
// "转换完成：3 个成功，1 个有警告". `succeeded` counts the files converted without a warning.
QString BatchSummaryText(bool stopped, int succeeded, int failed, int warned = 0);
