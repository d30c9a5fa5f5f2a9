#include "model/Secrets.h"

#include <QUrl>
#include <algorithm>

void Secrets::add(const Text &password)
{
    if (password.isEmpty())
        return;
    // The ways the bytes can come back in a text: as the window shows them, as a
    // server's reply is read (UTF-8, or Latin-1), and inside a URL.
    const QString forms[] = {toDisplay(password), QString::fromUtf8(password), QString::fromLatin1(password),
                             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(password))),
                             QString::fromLatin1(password.toPercentEncoding())};
    for (const QString &form : forms)
        if (!form.isEmpty() && !m_forms.contains(form))
            m_forms << form;
    std::stable_sort(m_forms.begin(), m_forms.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString Secrets::scrub(QString text) const
{
    for (const QString &form : m_forms)
        text.replace(form, mask());
    return text;
}
