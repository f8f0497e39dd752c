// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/platform/PlatformDialogs.h"

#include "dialogs/platform/AudioVolumeDialog.h"
#include "dialogs/platform/EnginePropertiesDialog.h"
#include "dialogs/platform/WordWindow.h"
#include "speech/platform/PlatformWindows.h"

#include <QWidget>

#include <algorithm>

namespace {

// Adapts three dialogs to the speech platform's window interface and registers each under its
// identifier. For every window, supports() decides from the caller's context whether it applies,
// and show() builds the dialog on the stack, runs it modally and returns a result code. The parent
// arrives as an untyped pointer that must really be a QWidget or null, because widgetOf casts it
// without a check.
QWidget* widgetOf(void* parentWindow)
{
    return static_cast<QWidget*>(parentWindow);
}

class AudioVolumeWindow : public SpPlatformWindow {
public:
    bool supports(const SpUiContext& context) const override
    {
        return SinkVolume::available(context.sinkName);
    }

    HRESULT show(void* parentWindow, const QString& title, const SpUiContext& context) override
    {
        AudioVolumeDialog dialog(context.sinkName, title, widgetOf(parentWindow));
        // The sink is opened in the dialog's constructor, so a failure is known here and returned
        // before anything appears on screen.
        if (Failed(dialog.result()))
            return dialog.result();
        dialog.exec();
        return S_OK;
    }
};

// Flite's voices offer nothing here: their speed and pitch follow the voice
// object's own rate and the pitch markup.
class EnginePropertiesWindow : public SpPlatformWindow {
public:
    explicit EnginePropertiesWindow(const DialogContext& context) : m_context(context) {}

    bool supports(const SpUiContext& context) const override
    {
        return context.engine == SpEngineKind::Espeak;
    }

    HRESULT show(void* parentWindow, const QString& title, const SpUiContext&) override
    {
        EnginePropertiesDialog dialog(title, m_context.msg, widgetOf(parentWindow));
        // The dialog reports a failed save through msg itself, so its closing result is not passed
        // on: Cancel gives S_OK too.
        dialog.exec();
        return S_OK;
    }

private:
    DialogContext m_context;
};

// Offers word entry for the one language that languageOf picks; supports() and show() both ask it,
// so they agree.
class AddRemoveWordWindow : public SpPlatformWindow {
public:
    explicit AddRemoveWordWindow(const DialogContext& context) : m_context(context) {}

    // Japanese first: a voice that lists both reads Japanese text.
    static int languageOf(const SpUiContext& context)
    {
        // The order of this list decides: a voice with 0x409 and 0x411 gives 0x411 (1041),
        // whichever it names first.
        for (int id : {0x411, 0x409}) {
            if (std::find(context.languages.begin(), context.languages.end(), id) != context.languages.end())
                return id;
        }
        // Zero stands for no supported language and makes supports() answer false.
        return 0;
    }

    bool supports(const SpUiContext& context) const override { return languageOf(context) != 0; }

    HRESULT show(void* parentWindow, const QString& title, const SpUiContext& context) override
    {
        WordWindow window(m_context, languageOf(context), title, widgetOf(parentWindow));
        window.exec();
        return S_OK;
    }

private:
    DialogContext m_context;
};

} // namespace

void registerPlatformDialogs(const DialogContext& context)
{
    SpPlatformWindows::registerWindow(QString::fromLatin1(SPDUI_AudioVolume),
                                      std::make_shared<AudioVolumeWindow>());
    SpPlatformWindows::registerWindow(QString::fromLatin1(SPDUI_EngineProperties),
                                      std::make_shared<EnginePropertiesWindow>(context));
    SpPlatformWindows::registerWindow(QString::fromLatin1(SPDUI_AddRemoveWord),
                                      std::make_shared<AddRemoveWordWindow>(context));
}
