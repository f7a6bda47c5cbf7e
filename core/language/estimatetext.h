#pragma once

#include "engine/estimate.h"

#include <QString>

// The user's words for an estimate of an output's size, made where they are shown: the list's
// column and tooltip, the status line and zepora-cli read them here.

// "1.2 MB", "340 KB": a size as the list shows it.
QString EstimatedSizeText(qint64 bytes);
// The list's column: "1.2 MB", "≈ 1.2 MB" until a sample has measured the picture, "超出上限"
// for a file that does not fit its limit; empty when nothing is known.
QString EstimateCellText(const OutputEstimate &estimate);
// The row's tooltip line: the size and its rates, and within a limit whether it fits and at what
// rate, or what the limit holds of it.
QString EstimateDetailsText(const OutputEstimate &estimate);
// The status line when the choice changes: "按当前设置预计输出共 12.3 MB（5 个文件）".
QString EstimateTotalText(const EstimateTotal &total);
