// What the user reads: texts from the language file, and the host's message box. Safe from any thread.
#pragma once

#include "DLL_TARN.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

/// Beside the host's executable, under the name that the setting GUILanguageCfgFile gives.
std::string GetLanguageFilePath();

/// Replaces the language store, which then stays until the next call.
void loadLanguageStore(const std::string& path);

/// A text of the language store's section KERNEL.
std::string GetMessageText(std::string_view key, const char* fallback);

/// Reads the file itself, so it works before there is a store. False when the file is missing; `out` then holds the
/// default, as it does for an empty value.
bool GetLanguageString(const char* section, const char* key, std::span<char> out, const char* fallback,
                       const char* file = nullptr);

/// Takes the result texts that the language file may replace from the first store there is, once per process.
void LoadResultTexts();

/// What a result code of the relay server, or of the index service, means.
std::string GetLoginResultText(std::optional<std::string_view> code);
std::string GetIndexResultText(std::optional<std::string_view> code);

void setMessageBoxCallback(MessageBoxCallback callback);
void showMessageBox(const std::string& title, const std::string& text);
void showMessage(const std::string& text);
void showError(const std::string& text);
