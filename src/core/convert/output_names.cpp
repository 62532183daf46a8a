#include "core/convert/output_names.h"

#include "core/utils/helpers.h"

#include <QSet>

namespace {

QString folded(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

} // namespace

QStringList unique_output_names(const QStringList& inputs)
{
    QStringList stems;
    stems.reserve(inputs.size());
    // Every input's own name stays free for the first input that has it, even when a renamed
    // document comes earlier in the list.
    QSet<QString> own;
    for (const QString& input : inputs) {
        stems << file_stem(input);
        own.insert(folded(stems.last()));
    }
    QSet<QString> taken;
    QStringList names;
    names.reserve(stems.size());
    for (const QString& stem : stems) {
        QString name = stem;
        if (taken.contains(folded(name))) {
            for (int n = 2;; ++n) {
                name = QStringLiteral("%1 (%2)").arg(stem).arg(n);
                const QString key = folded(name);
                if (!taken.contains(key) && !own.contains(key))
                    break;
            }
        }
        taken.insert(folded(name));
        names << name;
    }
    return names;
}
