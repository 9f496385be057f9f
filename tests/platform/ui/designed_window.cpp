#include "designed_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace designed {

namespace {

// ---------------------------------------------------------------- the XML

struct Node {
    QString tag;
    QHash<QString, QString> attrs;
    QString text;
    std::vector<Node> children;

    QString attr(const char* name) const { return attrs.value(QString::fromLatin1(name)); }
    const Node* child(const char* t) const {
        for (const Node& c : children)
            if (c.tag == QLatin1String(t)) return &c;
        return nullptr;
    }
    const Node* firstElement() const { return children.empty() ? nullptr : &children.front(); }
};

bool parse(const QByteArray& xml, Node& document, QString* error) {
    QXmlStreamReader reader(xml);
    document = Node{};
    document.tag = QStringLiteral("#document");
    // Only ancestors are on the stack, and an open element's parent gets no
    // new children until it closes, so the pointers stay valid.
    std::vector<Node*> open{&document};
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            Node n;
            n.tag = reader.name().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                n.attrs.insert(a.name().toString(), a.value().toString());
            open.back()->children.push_back(std::move(n));
            open.push_back(&open.back()->children.back());
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters()) {
            open.back()->text += reader.text();
        }
    }
    if (reader.hasError()) {
        if (error) *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    return true;
}

// "QFrame::Box" -> "Box", "Qt::AlignLeft|Qt::AlignVCenter" -> "AlignLeft|AlignVCenter"
QByteArray unscopedKeys(const QString& keys) {
    QStringList out;
    for (QString k : keys.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        k = k.trimmed();
        const int scope = k.lastIndexOf(QStringLiteral("::"));
        out << (scope >= 0 ? k.mid(scope + 2) : k);
    }
    return out.join(QLatin1Char('|')).toLatin1();
}

int childInt(const Node& n, const char* tag) {
    const Node* c = n.child(tag);
    return c ? c->text.trimmed().toInt() : 0;
}

QFont fontFrom(const Node& value) {
    // As uic does it: only what the .ui sets; the rest comes from the parent.
    QFont font;
    for (const Node& c : value.children) {
        const QString v = c.text.trimmed();
        if (c.tag == QLatin1String("family")) {
            font.setFamilies({v});
        } else if (c.tag == QLatin1String("pointsize")) {
            font.setPointSize(v.toInt());
        } else if (c.tag == QLatin1String("pixelsize")) {
            font.setPixelSize(v.toInt());
        } else if (c.tag == QLatin1String("bold")) {
            font.setBold(v == QLatin1String("true"));
        } else if (c.tag == QLatin1String("weight")) {
            const int w = v.toInt();
            if (w >= 100)
                font.setWeight(QFont::Weight(w));  // the 100..900 scale
            else if (w >= 75)
                font.setWeight(QFont::Bold);  // the old 0..99 scale
            else if (w >= 63)
                font.setWeight(QFont::DemiBold);
            else if (w >= 57)
                font.setWeight(QFont::Medium);
            else if (w >= 50)
                font.setWeight(QFont::Normal);
            else if (w >= 25)
                font.setWeight(QFont::Light);
            else
                font.setWeight(QFont::Thin);
        } else if (c.tag == QLatin1String("italic")) {
            font.setItalic(v == QLatin1String("true"));
        } else if (c.tag == QLatin1String("underline")) {
            font.setUnderline(v == QLatin1String("true"));
        } else if (c.tag == QLatin1String("strikeout")) {
            font.setStrikeOut(v == QLatin1String("true"));
        }
    }
    return font;
}

// The value of a <property>/<attribute>, for QObject::setProperty.
QVariant valueOf(const Node& value) {
    const QString t = value.tag;
    if (t == QLatin1String("string") || t == QLatin1String("cstring")) return value.text;
    if (t == QLatin1String("bool")) return value.text.trimmed() == QLatin1String("true");
    if (t == QLatin1String("number")) return value.text.trimmed().toInt();
    if (t == QLatin1String("double")) return value.text.trimmed().toDouble();
    if (t == QLatin1String("size")) return QSize(childInt(value, "width"), childInt(value, "height"));
    if (t == QLatin1String("rect"))
        return QRect(childInt(value, "x"), childInt(value, "y"), childInt(value, "width"),
                     childInt(value, "height"));
    return {};
}

void setProperty(QObject* object, const QString& name, const Node& value) {
    const QByteArray key = name.toLatin1();
    const int index = object->metaObject()->indexOfProperty(key.constData());
    if (index < 0) return;
    const QMetaProperty property = object->metaObject()->property(index);
    if (value.tag == QLatin1String("enum") || value.tag == QLatin1String("set")) {
        if (!property.isEnumType()) return;
        const QMetaEnum e = property.enumerator();
        bool ok = false;
        const QByteArray keys = unscopedKeys(value.text);
        const int v = e.isFlag() ? e.keysToValue(keys.constData(), &ok) : e.keyToValue(keys.constData(), &ok);
        if (ok) property.write(object, v);
        return;
    }
    const QVariant v = valueOf(value);
    if (v.isValid()) property.write(object, v);
}

// ---------------------------------------------------------------- building

class Builder {
public:
    explicit Builder(const Node& ui) : ui_(ui) {
        if (const Node* custom = ui.child("customwidgets"))
            for (const Node& c : custom->children)
                if (const Node* cls = c.child("class"))
                    if (const Node* ext = c.child("extends"))
                        extends_.insert(cls->text.trimmed(), ext->text.trimmed());
    }

    Window build() {
        Window window;
        if (const Node* cls = ui_.child("class")) window.className = cls->text.trimmed();
        const Node* top = ui_.child("widget");
        if (!top) return window;
        placed_ = &window.placed;
        // Actions live anywhere under the form; tool bars and menus refer to them by name.
        collectActions(*top);
        QWidget* root = buildWidget(*top, nullptr, true);
        for (const auto& [target, name] : addActions_) addAction(target, name);
        for (const auto& [label, name] : buddies_)
            if (QWidget* buddy = root->findChild<QWidget*>(name)) label->setBuddy(buddy);
        root->ensurePolished();
        window.root.reset(root);
        return window;
    }

private:
    QString qtClass(QString cls) const {
        for (int guard = 0; extends_.contains(cls) && guard < 16; ++guard) cls = extends_.value(cls);
        return cls;
    }

    static QWidget* create(const QString& cls, QWidget* parent) {
        static const std::vector<std::pair<const char*, std::function<QWidget*(QWidget*)>>> kinds = {
            {"QPushButton", [](QWidget* p) { return new QPushButton(p); }},
            {"QToolButton", [](QWidget* p) { return new QToolButton(p); }},
            {"QRadioButton", [](QWidget* p) { return new QRadioButton(p); }},
            {"QCheckBox", [](QWidget* p) { return new QCheckBox(p); }},
            {"QLabel", [](QWidget* p) { return new QLabel(p); }},
            {"QGroupBox", [](QWidget* p) { return new QGroupBox(p); }},
            {"QLineEdit", [](QWidget* p) { return new QLineEdit(p); }},
            {"QComboBox", [](QWidget* p) { return new QComboBox(p); }},
            {"QFrame", [](QWidget* p) { return new QFrame(p); }},
            {"QTabWidget", [](QWidget* p) { return new QTabWidget(p); }},
            {"QToolBar", [](QWidget* p) { return new QToolBar(p); }},
            {"QListWidget", [](QWidget* p) { return new QListWidget(p); }},
            {"QTreeWidget", [](QWidget* p) { return new QTreeWidget(p); }},
            {"QTableWidget", [](QWidget* p) { return new QTableWidget(p); }},
            {"QPlainTextEdit", [](QWidget* p) { return new QPlainTextEdit(p); }},
            {"QTextEdit", [](QWidget* p) { return new QTextEdit(p); }},
            {"QMenuBar", [](QWidget* p) { return new QMenuBar(p); }},
            {"QMenu", [](QWidget* p) { return new QMenu(p); }},
            {"QStatusBar", [](QWidget* p) { return new QStatusBar(p); }},
            {"QDialog", [](QWidget* p) { return new QDialog(p); }},
            {"QMainWindow", [](QWidget* p) { return new QMainWindow(p); }},
        };
        for (const auto& [name, make] : kinds)
            if (cls == QLatin1String(name)) return make(parent);
        return new QWidget(parent);
    }

    void collectActions(const Node& n) {
        for (const Node& c : n.children) {
            if (c.tag == QLatin1String("action"))
                actionNodes_.push_back(&c);
            else
                collectActions(c);
        }
    }

    QAction* action(const QString& name) {
        if (QAction* a = actions_.value(name)) return a;
        for (const Node* n : actionNodes_) {
            if (n->attr("name") != name) continue;
            auto* a = new QAction(rootWidget_);
            a->setObjectName(name);
            for (const Node& p : n->children) {
                if (p.tag != QLatin1String("property") || !p.firstElement()) continue;
                const QString prop = p.attr("name");
                if (prop == QLatin1String("icon")) {
                    const Node* set = p.firstElement();
                    const Node* normal = set->child("normaloff");
                    const QString file = normal ? normal->text.trimmed() : set->text.trimmed();
                    QIcon icon;
                    if (QFileInfo::exists(file)) icon = QIcon(file);
                    if (icon.availableSizes().isEmpty()) {
                        // The program's resources are not in this binary: a grey
                        // square in place of the picture keeps the tool buttons'
                        // size and shows where the picture goes.
                        QPixmap stand(32, 32);
                        stand.fill(Qt::lightGray);
                        icon = QIcon(stand);
                    }
                    a->setIcon(icon);
                } else {
                    setProperty(a, prop, *p.firstElement());
                }
            }
            actions_.insert(name, a);
            return a;
        }
        return nullptr;
    }

    void addAction(QWidget* target, const QString& name) {
        if (name == QLatin1String("separator")) {
            if (auto* bar = qobject_cast<QToolBar*>(target))
                bar->addSeparator();
            else if (auto* menu = qobject_cast<QMenu*>(target))
                menu->addSeparator();
            return;
        }
        if (QMenu* menu = menus_.value(name)) {
            if (auto* bar = qobject_cast<QMenuBar*>(target))
                bar->addMenu(menu);
            else if (auto* m = qobject_cast<QMenu*>(target))
                m->addMenu(menu);
            return;
        }
        if (QAction* a = action(name)) target->addAction(a);
    }

    void applyProperty(QWidget* w, const Node& p, bool top) {
        const Node* value = p.firstElement();
        if (!value) return;
        const QString name = p.attr("name");
        if (name == QLatin1String("geometry")) {
            const QRect r = valueOf(*value).toRect();
            if (top) {
                w->resize(r.size());
            } else {
                w->setGeometry(r);
                placed_->push_back(w);
            }
        } else if (name == QLatin1String("font")) {
            w->setFont(fontFrom(*value));
        } else if (name == QLatin1String("buddy")) {
            if (auto* label = qobject_cast<QLabel*>(w)) buddies_.emplace_back(label, value->text.trimmed());
        } else if (name == QLatin1String("pixmap") || name == QLatin1String("icon") ||
                   name == QLatin1String("windowIcon")) {
            // resources of the program: not needed for texts
        } else {
            setProperty(w, name, *value);
        }
    }

    QWidget* buildWidget(const Node& n, QWidget* parent, bool top = false) {
        const QString cls = qtClass(n.attr("class"));
        QWidget* w = create(cls, parent);
        if (top) rootWidget_ = w;
        w->setObjectName(n.attr("name"));

        const Node* currentIndex = nullptr;
        for (const Node& c : n.children) {
            if (c.tag != QLatin1String("property")) continue;
            if (c.attr("name") == QLatin1String("currentIndex"))
                currentIndex = &c;
            else
                applyProperty(w, c, top);
        }
        for (const Node& c : n.children) {
            if (c.tag == QLatin1String("widget")) {
                addChild(w, c);
            } else if (c.tag == QLatin1String("layout")) {
                buildLayoutItems(w, c);
            } else if (c.tag == QLatin1String("addaction")) {
                addActions_.emplace_back(w, c.attr("name"));
            } else if (c.tag == QLatin1String("item")) {
                const Node* text = nullptr;
                for (const Node& p : c.children)
                    if (p.tag == QLatin1String("property") && p.attr("name") == QLatin1String("text"))
                        text = p.firstElement();
                const QString itemText = text ? text->text : QString();
                if (auto* combo = qobject_cast<QComboBox*>(w))
                    combo->addItem(itemText);
                else if (auto* list = qobject_cast<QListWidget*>(w))
                    list->addItem(itemText);
            }
        }
        if (currentIndex) applyProperty(w, *currentIndex, top);
        return w;
    }

    // Widgets in a layout keep the layout's places, which are not rebuilt;
    // they have no designed geometry and are not checked.
    void buildLayoutItems(QWidget* parent, const Node& layout) {
        for (const Node& item : layout.children) {
            if (item.tag != QLatin1String("item")) continue;
            for (const Node& c : item.children) {
                if (c.tag == QLatin1String("widget"))
                    addChild(parent, c);
                else if (c.tag == QLatin1String("layout"))
                    buildLayoutItems(parent, c);
            }
        }
    }

    void addChild(QWidget* parent, const Node& c) {
        const QString cls = qtClass(c.attr("class"));
        if (auto* main = qobject_cast<QMainWindow*>(parent)) {
            QWidget* child = buildWidget(c, main);
            if (auto* bar = qobject_cast<QMenuBar*>(child))
                main->setMenuBar(bar);
            else if (auto* status = qobject_cast<QStatusBar*>(child))
                main->setStatusBar(status);
            else if (auto* tools = qobject_cast<QToolBar*>(child))
                main->addToolBar(tools);
            else
                main->setCentralWidget(child);
            return;
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
            QWidget* page = buildWidget(c, nullptr);
            QString title;
            for (const Node& a : c.children)
                if (a.tag == QLatin1String("attribute") && a.attr("name") == QLatin1String("title") &&
                    a.firstElement())
                    title = a.firstElement()->text;
            tabs->addTab(page, title);
            return;
        }
        QWidget* child = buildWidget(c, parent);
        if (auto* menu = qobject_cast<QMenu*>(child)) menus_.insert(menu->objectName(), menu);
    }

    const Node& ui_;
    QHash<QString, QString> extends_;
    std::vector<const Node*> actionNodes_;
    QHash<QString, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
    std::vector<std::pair<QWidget*, QString>> addActions_;
    std::vector<std::pair<QLabel*, QString>> buddies_;
    std::vector<QWidget*>* placed_ = nullptr;
    QWidget* rootWidget_ = nullptr;
};

// ---------------------------------------------------------------- measuring

// The style's size for contents of the given size, without the minimum width
// some styles give a control whatever its text (Fusion makes every push button
// with a text at least 80 pixels wide): the contents are widened far past any
// such minimum and the widening taken off again.
QSize styleSize(QStyle::ContentsType type, const QStyleOption& option, QSize contents, const QWidget* w) {
    constexpr int wide = 4000;
    QSize s = w->style()->sizeFromContents(type, &option, contents + QSize(wide, 0), w);
    return {s.width() - wide, s.height()};
}

int textBlockWidth(const QString& shown, const QFont& font, Qt::Alignment alignment) {
    int width = 0;
    for (const QString& line : shown.split(QLatin1Char('\n')))
        width = std::max(width, inkWidth(line, font, alignment));
    return width;
}

int textBlockHeight(const QString& shown, const QFont& font) {
    const QFontMetrics fm(font);
    const int lines = int(shown.count(QLatin1Char('\n'))) + 1;
    return lines * fm.height() + (lines - 1) * fm.leading();
}

QString joined(const QStringList& texts) { return texts.join(QStringLiteral(" | ")); }

struct Need {
    QSize size;
    QString text;
};

std::optional<Need> pushButtonNeed(QPushButton* b) {
    if (b->text().isEmpty()) return std::nullopt;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    opt.features = QStyleOptionButton::None;
    if (b->isFlat()) opt.features |= QStyleOptionButton::Flat;
    if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (b->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    if (b->menu()) opt.features |= QStyleOptionButton::HasMenu;
    const QString shown = withoutMnemonics(b->text());
    QSize contents(textBlockWidth(shown, b->font(), Qt::AlignHCenter), textBlockHeight(shown, b->font()));
    if (!b->icon().isNull())
        contents = QSize(contents.width() + opt.iconSize.width() + 4,
                         std::max(contents.height(), opt.iconSize.height()));
    if (b->menu()) contents.rwidth() += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
    opt.rect.setSize(contents);
    return Need{styleSize(QStyle::CT_PushButton, opt, contents, b), b->text()};
}

// Check boxes and radio buttons: the style puts the text after the indicator
// and its spacing (its contents rectangle); the text must fit from there to
// the right edge, and the height must hold the indicator and the text line.
std::optional<Need> indicatorButtonNeed(QAbstractButton* b, bool radio) {
    if (b->text().isEmpty()) return std::nullopt;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    opt.state |= b->isChecked() ? QStyle::State_On : QStyle::State_Off;
    QStyle* style = b->style();
    const QRect contents =
        style->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b);
    const int textLeft = contents.left() - opt.rect.left();
    const QString shown = withoutMnemonics(b->text());
    int w = textBlockWidth(shown, b->font(), Qt::AlignLeft);
    int h = textBlockHeight(shown, b->font());
    if (!b->icon().isNull()) {
        w += opt.iconSize.width() + 4;
        h = std::max(h, opt.iconSize.height());
    }
    const int indicator =
        style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, &opt, b);
    return Need{QSize(textLeft + w, std::max(h, indicator)), b->text()};
}

std::optional<Need> labelNeed(QLabel* l) {
    const QString text = l->text();
    if (text.trimmed().isEmpty()) return std::nullopt;
    const QFont font = l->font();
    const QFontMetrics fm(font);
    const Qt::Alignment align = l->alignment();
    // Frame, contents margins, margin and indent: what QLabel keeps clear around the text.
    const QRect contents = l->contentsRect();
    int chromeW = l->width() - contents.width() + 2 * l->margin();
    const int chromeH = l->height() - contents.height() + 2 * l->margin();
    int indent = l->indent();
    if (indent < 0) indent = l->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    if (align & (Qt::AlignLeft | Qt::AlignRight)) chromeW += indent;
    const int available = std::max(0, l->width() - chromeW);

    const bool rich =
        l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        doc.setTextWidth(l->wordWrap() ? available : -1);
        const int w = int(std::ceil(doc.idealWidth()));
        const int h = int(std::ceil(doc.size().height()));
        return Need{QSize(w + chromeW, h + chromeH), text};
    }
    const QString shown = l->buddy() ? withoutMnemonics(text) : text;
    if (l->wordWrap()) {
        // Wrapped, the text fits when its lines fit the width and together the height.
        const QRect r = fm.boundingRect(QRect(0, 0, available, 1 << 20),
                                        int(Qt::TextWordWrap | (align & Qt::AlignHorizontal_Mask)), shown);
        return Need{QSize(r.width() + chromeW, r.height() + chromeH), text};
    }
    return Need{QSize(textBlockWidth(shown, font, align) + chromeW, textBlockHeight(shown, font) + chromeH),
                text};
}

std::optional<Need> groupBoxNeed(QGroupBox* g) {
    if (g->title().isEmpty()) return std::nullopt;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = Qt::AlignLeft;  // where it goes does not change what it needs
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable()) {
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        opt.state |= g->isChecked() ? QStyle::State_On : QStyle::State_Off;
    }
    opt.features = g->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    opt.rect = QRect(0, 0, 4000, g->height());
    QStyle* style = g->style();
    QRect title = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    if (g->isCheckable())
        title =
            title.united(style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, g));
    // The style keeps the title off the left edge; the right edge needs the same.
    return Need{QSize(2 * title.left() + title.width(), title.bottom() + 1), g->title()};
}

std::optional<Need> lineEditNeed(QLineEdit* e) {
    const QString shown = e->displayText();
    if (shown.isEmpty()) return std::nullopt;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->contentsRect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QMargins tm = e->textMargins();
    const QMargins cm = e->contentsMargins();
    constexpr int horizontalMargin = 2, verticalMargin = 1;  // QLineEdit's own, around the text
    const QFontMetrics fm(e->font());
    const int w = inkWidth(shown, e->font(), e->alignment()) + 2 * horizontalMargin + tm.left() + tm.right() +
                  cm.left() + cm.right();
    const int h = fm.height() + 2 * verticalMargin + tm.top() + tm.bottom() + cm.top() + cm.bottom();
    return Need{styleSize(QStyle::CT_LineEdit, opt, QSize(w, h), e), e->text()};
}

std::optional<Need> comboBoxNeed(QComboBox* c) {
    QStringList texts;
    for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
    if (c->isEditable() && !c->currentText().isEmpty() && !texts.contains(c->currentText()))
        texts << c->currentText();
    texts.removeAll(QString());
    if (texts.isEmpty()) return std::nullopt;
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    opt.iconSize = c->iconSize();
    opt.subControls = QStyle::SC_All;
    int w = 0;
    bool icons = false;
    for (int i = 0; i < c->count(); ++i) icons = icons || !c->itemIcon(i).isNull();
    for (const QString& t : texts) w = std::max(w, inkWidth(t, c->font(), Qt::AlignLeft));
    if (icons) w += c->iconSize().width() + 4;
    const QSize contents(w, QFontMetrics(c->font()).height());
    return Need{styleSize(QStyle::CT_ComboBox, opt, contents, c), joined(texts)};
}

std::optional<Need> tabWidgetNeed(QTabWidget* t) {
    QStringList titles;
    for (int i = 0; i < t->count(); ++i) titles << t->tabText(i);
    titles.removeAll(QString());
    if (titles.isEmpty()) return std::nullopt;
    // The tab bar's own size: every tab as the style sizes it, side by side.
    return Need{t->tabBar()->sizeHint(), joined(titles)};
}

std::optional<Need> toolBarNeed(QToolBar* bar) {
    QStringList texts;
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && !a->text().isEmpty()) texts << a->text();
    if (texts.isEmpty() || bar->toolButtonStyle() == Qt::ToolButtonIconOnly) return std::nullopt;
    return Need{bar->sizeHint(), joined(texts)};
}

std::optional<Need> toolButtonNeed(QToolButton* b) {
    if (b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly) return std::nullopt;
    return Need{b->sizeHint(), b->text()};
}

std::optional<Need> needOf(QWidget* w) {
    if (auto* b = qobject_cast<QRadioButton*>(w)) return indicatorButtonNeed(b, true);
    if (auto* b = qobject_cast<QCheckBox*>(w)) return indicatorButtonNeed(b, false);
    if (auto* b = qobject_cast<QPushButton*>(w)) return pushButtonNeed(b);
    if (auto* b = qobject_cast<QToolButton*>(w)) return toolButtonNeed(b);
    if (auto* l = qobject_cast<QLabel*>(w)) return labelNeed(l);
    if (auto* g = qobject_cast<QGroupBox*>(w)) return groupBoxNeed(g);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return lineEditNeed(e);
    if (auto* c = qobject_cast<QComboBox*>(w)) return comboBoxNeed(c);
    if (auto* t = qobject_cast<QTabWidget*>(w)) return tabWidgetNeed(t);
    if (auto* t = qobject_cast<QToolBar*>(w)) return toolBarNeed(t);
    return std::nullopt;
}

bool isBuildFolder(const QDir& dir) {
    return dir.dirName().startsWith(QLatin1String("build")) || dir.exists(QStringLiteral("CMakeCache.txt"));
}

void collectUiFiles(const QDir& root, const QDir& dir, QStringList& out) {
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.ui")}, QDir::Files))
        out << root.relativeFilePath(f.filePath());
    for (const QFileInfo& d : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QDir sub(d.filePath());
        if (d.fileName().startsWith(QLatin1Char('.')) || isBuildFolder(sub)) continue;
        collectUiFiles(root, sub, out);
    }
}

}  // namespace

QString withoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text[i] == QLatin1Char('&'))
            continue;
        out += text[i];
    }
    return out;
}

int inkWidth(const QString& line, const QFont& font, Qt::Alignment alignment) {
    const QFontMetrics fm(font);
    const QRect ink = fm.boundingRect(line);
    if (ink.isEmpty() || line.trimmed().isEmpty()) return 0;
    const int advance = fm.horizontalAdvance(line);
    const int left = ink.left();  // ink relative to where the text starts
    const int right = ink.left() + ink.width();
    if (alignment & Qt::AlignHCenter) return std::max(advance - 2 * left, 2 * right - advance);
    if (alignment & Qt::AlignRight) return advance - left + std::max(0, right - advance);
    return right - std::min(left, 0);
}

QString Misfit::describe() const {
    return QStringLiteral("%1: %2 (%3) \"%4\" needs %5x%6, designed %7x%8")
        .arg(window, objectName, className, text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(designed.width())
        .arg(designed.height());
}

Window build(const QByteArray& uiXml, QString* error) {
    Node document;
    if (!parse(uiXml, document, error)) return {};
    const Node* ui = document.child("ui");
    if (!ui) {
        if (error) *error = QStringLiteral("no <ui> element");
        return {};
    }
    return Builder(*ui).build();
}

std::vector<Misfit> misfits(const Window& window, const QString& windowName) {
    std::vector<Misfit> out;
    for (QWidget* w : window.placed) {
        const std::optional<Need> need = needOf(w);
        if (!need) continue;
        if (need->size.width() <= w->width() && need->size.height() <= w->height()) continue;
        out.push_back({windowName, w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                       need->text, need->size, w->size()});
    }
    return out;
}

QStringList uiFiles(const QString& sourceDir) {
    QStringList out;
    const QDir root(sourceDir);
    collectUiFiles(root, root, out);
    out.sort();
    return out;
}

}  // namespace designed
