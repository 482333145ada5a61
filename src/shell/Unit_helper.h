#pragma once
// Text and file helpers shared by the parsers, the windows and the installer.
// Positions are 1-based; 0 means "not found".
#include <QString>

int PosNth(const QString& sub, const QString& text, int start, bool backward, int n);
QString NormalizeSpaces(const QString& text);
int FirstLetterPos(const QString& text);

enum EShellOperation { FO_COPY = 2, FO_DELETE = 3 };
// Silent copy (2) or delete (3); a source ending in "/*" means the contents of a folder.
bool ShellFileOperation(const QString& source, const QString& destination, int operation);

// Lower-cases a store address and appends the store's link suffix before it is opened; the
// stores, tried in order, and their suffixes are the engine's store table.
void RewriteStoreUrl(QString& url);
