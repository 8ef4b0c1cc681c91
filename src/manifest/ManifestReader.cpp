/*
 * Reads a manifest in one forward pass, a token at a time. The caller steps through the root's
 * children with NextSection, and takes each child either as one text with SectionText or action by
 * action with NextAction; what it leaves unread is skipped at the next step. InSection ties these
 * together: it is true while the reader stands inside a child whose end has not been read. Patches
 * met on the way are not returned but collected in Patches when they belong to the file action
 * before them.
 */
#include "manifest/ManifestReader.h"

#include "core/Convert.h"
#include "core/LauncherError.h"
#include "manifest/ManifestSize.h"

#include "trust/Sha256.h"

#include <QHash>

namespace vrx {

namespace {

std::optional<ManifestAction::Kind> ActionNamed(QStringView name) {
    using Kind = ManifestAction::Kind;
    // Only these element names (letter case included) are actions; anything else is passed over.
    static const QHash<QString, Kind> actions = {
        {QStringLiteral("file"), Kind::File},     {QStringLiteral("delete"), Kind::Delete},
        {QStringLiteral("rename"), Kind::Rename}, {QStringLiteral("crdir"), Kind::Crdir},
        {QStringLiteral("rendir"), Kind::Rendir}, {QStringLiteral("remdir"), Kind::Remdir},
    };
    const auto found = actions.constFind(name.toString());
    return found == actions.constEnd() ? std::nullopt : std::optional<Kind>(*found);
}

bool IsXmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool IsAllSpace(const QString &text) {
    for (const QChar c : text) {
        if (!IsXmlSpace(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

// An empty text means not given and leaves its field at the default; a text that is there but
// malformed voids both facts. So two empty texts give a result, while a size of "12x" with a good
// digest gives none.
std::optional<FileFacts> FactsOf(const QString &size, const QString &sha256) {
    FileFacts facts;
    if (!size.isEmpty()) {
        const std::optional<qint64> bytes = ManifestSize(size);
        if (!bytes) {
            return std::nullopt;
        }
        facts.Size = *bytes;
    }
    if (!sha256.isEmpty()) {
        facts.Sha256 = Sha256::FromHex(sha256);
        if (facts.Sha256.isEmpty()) {
            return std::nullopt;
        }
    }
    return facts;
}

namespace {

[[noreturn]] void ThrowNotOneText(const QString &element) {
    throw LauncherError(QStringLiteral("Element \"%1\" does not hold a single text").arg(element));
}

} // namespace

ManifestReader::ManifestReader(const QByteArray &body) : Xml(body) {}

bool ManifestReader::MoveToRoot() {
    while (!AtRoot && !Xml.AtEnd()) {
        if (Xml.Next() == QXmlStreamReader::StartElement) {
            AtRoot = true;
            // Copied now because the reader's attributes change as it moves on; RootAttribute can
            // then be asked at any later time.
            RootAttributes = Xml.Reader().attributes();
        }
    }
    return AtRoot;
}

QString ManifestReader::RootAttribute(const QString &name) {
    if (!MoveToRoot()) {
        return {};
    }
    return RootAttributes.value(name).toString();
}

void ManifestReader::LeaveSection() {
    // Without this test a child already read to its end would be skipped twice, and the second
    // skip would swallow the siblings after it up to the root's end.
    if (InSection) {
        Xml.SkipElement();
        InSection = false;
    }
}

bool ManifestReader::NextSection() {
    if (!MoveToRoot()) {
        return false;
    }
    LeaveSection();
    // A patch at the start of this child must not attach to the last file of the one before.
    LastFile.reset();
    while (!Xml.AtEnd()) {
        const QXmlStreamReader::TokenType token = Xml.Next();
        if (token == QXmlStreamReader::StartElement) {
            Name = Xml.Reader().name().toString();
            Attributes = Xml.Reader().attributes();
            InSection = true;
            return true;
        }
        if (token == QXmlStreamReader::EndElement) {
            break; // the end of the root
        }
    }
    Name.clear();
    return false;
}

QString ManifestReader::SectionAttribute(const QString &name) const {
    return InSection ? Attributes.value(name).toString() : QString();
}

QString ManifestReader::SectionText() {
    if (!InSection) {
        return {};
    }
    InSection = false; // the text runs to the child's end
    return ElementText();
}

std::optional<ManifestAction> ManifestReader::NextAction() {
    while (InSection && !Xml.AtEnd()) {
        const QXmlStreamReader::TokenType token = Xml.Next();
        if (token == QXmlStreamReader::EndElement) {
            InSection = false;
            break;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const std::optional<ManifestAction::Kind> kind = ActionNamed(Xml.Reader().name());
        if (!kind) {
            if (Xml.Reader().name() == PatchNames::Element) {
                ReadPatch();
            } else {
                Xml.SkipElement();
            }
            continue;
        }
        const QXmlStreamAttributes attributes = Xml.Reader().attributes();
        ManifestAction action;
        action.Type = *kind;
        action.Dir = attributes.value(QStringLiteral("dir")).toString();
        action.Url = attributes.value(QStringLiteral("url")).toString();
        action.NewName = attributes.value(QStringLiteral("newname")).toString();
        action.SizeText = attributes.value(QStringLiteral("size")).toString();
        action.Sha256Text = attributes.value(QStringLiteral("sha256")).toString();
        // Malformed facts do not stop the reading: the action goes out with Facts empty and the
        // raw texts kept, so the caller decides.
        action.Facts = FactsOf(action.SizeText, action.Sha256Text);
        LastFile.reset(); // the text read may throw: nothing after it belongs to a file
        action.Text = ElementText();
        if (action.Type == ManifestAction::Kind::File) {
            LastFile.emplace(action.Dir, action.Text);
        }
        return action;
    }
    return std::nullopt;
}

void ManifestReader::ReadPatch() {
    const QXmlStreamAttributes attributes = Xml.Reader().attributes();
    QString text;
    try {
        // The text is read even when no file precedes, to bring the reader past the element. When
        // the content is mixed, ElementText throws only after the end tag, so NextAction can go on
        // with the next child.
        text = ElementText();
    } catch (const LauncherError &) {
        return; // not an action: a launcher that knows nothing of patches passes over it too
    }
    if (!LastFile) {
        return;
    }
    const auto value = [&attributes](const QString &name) {
        return attributes.value(name).toString();
    };
    std::optional<PatchElement> patch =
        ReadPatchElement(value(PatchNames::Dir), value(PatchNames::Url), value(PatchNames::Base),
                         value(PatchNames::Size), value(PatchNames::Sha256), text);
    // LastFile stays set, so several patches may follow one file.
    if (patch && PatchBelongsTo(*patch, LastFile->first, LastFile->second)) {
        Patches.push_back(std::move(*patch));
    }
}

// At the start of an element, reads it to its end. Counted as the document model would count
// the element's children: a run of character data is one text, a run of white space alone is
// dropped, a character-data section is one piece, anything else is a node of another kind.
QString ManifestReader::ElementText() {
    const QString element = Xml.Reader().name().toString();
    // White space followed by a character-data section is one piece and passes; "a", a comment and
    // "b" are three and throw; a lone child element is one piece but clears onlyText, so it throws
    // as well.
    int pieces = 0;
    bool onlyText = true;
    QString text;
    QString run;
    const auto closeRun = [&] {
        if (!run.isEmpty() && !IsAllSpace(run)) {
            ++pieces;
            text = run;
        }
        run.clear();
    };
    while (!Xml.AtEnd()) {
        switch (Xml.Next()) {
        case QXmlStreamReader::Characters:
            if (Xml.Reader().isCDATA()) {
                closeRun();
                ++pieces;
                text = Xml.Reader().text().toString();
            } else {
                // The parser may hand out one run in several tokens, for instance where the body
                // was cut into pieces, so it is gathered here and counted once by closeRun.
                run += Xml.Reader().text();
            }
            break;
        case QXmlStreamReader::EndElement:
            closeRun();
            if (pieces == 0) {
                // An element holding nothing, or only white space, is an empty text and not an
                // error.
                return {};
            }
            if (pieces == 1 && onlyText) {
                return text;
            }
            ThrowNotOneText(element);
        case QXmlStreamReader::StartElement:
            // Reads the child to its own end, so that its end tag is not taken for this element's.
            Xml.SkipElement();
            [[fallthrough]];
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            closeRun();
            ++pieces;
            onlyText = false;
            break;
        default:
            break;
        }
    }
    // Reached when the document ends or fails before the element's end tag.
    ThrowNotOneText(element);
}

} // namespace vrx
