// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>

// A second sound server sink for the time of a test, so devices can differ.
class SecondSink {
public:
    SecondSink(const QString& name, const QString& description)
    {
        QProcess p;
        p.start("pactl", {"load-module", "module-null-sink", "sink_name=" + name,
                          "sink_properties=device.description=" + description});
        p.waitForFinished();
        m_module = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    }
    ~SecondSink() { unload(); }
    void unload()
    {
        if (!m_module.isEmpty())
            QProcess::execute("pactl", {"unload-module", m_module});
        m_module.clear();
    }
    bool loaded() const { return !m_module.isEmpty(); }

private:
    QString m_module;
};
