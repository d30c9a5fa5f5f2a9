#pragma once
// The program writes and deletes files in download/, upload/ and templates/. One of
// them that is a symbolic link would lead those writes and deletions into another
// folder, so such a working folder is refused before anything is written.
#include <QString>

// The message naming the folders of the working folder that are symbolic links;
// empty when none is.
QString linkedFoldersProblem(const QString &workingFolder);
