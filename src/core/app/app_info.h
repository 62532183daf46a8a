// Program-wide constants.
#pragma once

#include <QString>

inline constexpr const char* APP_VERSION = "1.0.0";
inline const QString APP_NAME = QStringLiteral("Velmor MD Converter");
inline const QString ORGANIZATION_NAME = QStringLiteral("Velmor Code Ltd");
// Folder of the program's own files inside the per-user application data folder.
inline const QString APP_DIR_NAME = QStringLiteral("VelmorMDConverter");
