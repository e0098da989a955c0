#pragma once
// Where the batch writes each converted image.

#include "convert/core/options.h"
#include "platform/path_names.h"

#include <QDir>
#include <QString>

namespace velmora {

// The output file for a source: the output prefix and the source's name inside the output folder. A folder
// text that already ends in a separator (a root such as "/" or "C:\") gets no second one.
inline QString outputPathFor(const QString& outputFolder, const QString& sourcePath)
{
    QString destination = outputFolder;
    if (destination.isEmpty() || !isDirectorySeparator(destination.back()))
        destination += QDir::separator();
    return destination + QLatin1String(kOutputPrefix) + fileNameOf(sourcePath);
}

} // namespace velmora
