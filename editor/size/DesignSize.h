#pragma once
// The editor's design size and the sizes its window may take, in logical pixels;
// the plug-in needs them with or without the editor built.
constexpr int kEditorDesignWidth = 880;
constexpr int kEditorDesignHeight = 382;
constexpr int kEditorMinWidth = 660;
constexpr int kEditorMinHeight = 287;
constexpr int kEditorMaxWidth = 1760;
constexpr int kEditorMaxHeight = 764;
