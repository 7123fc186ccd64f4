#pragma once

#include <QString>

#include <functional>

// Receives one user-defined gateway (name, URL, image), as the transport lists' UserInfoAdd does.
using TUserGWAdd = std::function<void(const QString& name, const QString& url, const QString& image)>;

// Reads "GW_User.xml" of the folder and hands every gateway entry to add, in file order. A missing
// file adds nothing without a message; an invalid one is reported.
void LoadUserGWDefinition(const QString& folder, const TUserGWAdd& add);
