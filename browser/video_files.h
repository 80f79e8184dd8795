#pragma once

#include <QString>

namespace avi2orv {

// The file list's mask at start-up: the files the decoding core reads (AVI,
// MP4 and QuickTime, Matroska and WebM, MPEG transport and program streams).
// A mask typed into the folder field replaces it, as any mask does.
inline const QString kVideoFilesMask =
    QStringLiteral("*.avi;*.mp4;*.m4v;*.mov;*.3gp;*.mkv;*.webm;*.ts;*.mts;*.m2ts;*.mpg;*.mpeg;*.vob");

}  // namespace avi2orv
