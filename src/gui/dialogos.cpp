/*
 * Shows the program's messages and questions as modal dialogs and hands the chosen answer back in
 * a string. A base class builds the layout; its subclasses add the buttons and choose the default.
 * ApresentadorQt keeps one dialog of each kind for reuse, brings calls from other threads to the
 * GUI thread and makes the caller wait. Once the window begins to close, open dialogs are
 * dismissed and later messages go to the console presenter.
 */
#include "gui/dialogos.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "gui/janela_principal.h"
#include "gui/texto_qt.h"

namespace kv {

namespace {
constexpr int LarguraTexto = 360;
}

DialogoMensagem::DialogoMensagem(const QString& caption, QStyle::StandardPixmap icone)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(caption);
    setModal(true);
    QPalette branca = palette();
    branca.setColor(QPalette::Window, Qt::white);
    setPalette(branca);
    setAutoFillBackground(true);

    auto* geral = new QVBoxLayout(this);
    // The dialog follows its layout's size hint: it grows with the text and cannot be resized by
    // hand.
    geral->setSizeConstraint(QLayout::SetFixedSize);

    auto* corpo = new QHBoxLayout;
    auto* figura = new QLabel;
    figura->setObjectName("Image1");
    figura->setPixmap(style()->standardIcon(icone).pixmap(48, 48));
    figura->setAlignment(Qt::AlignTop);
    corpo->addWidget(figura);

    auto* linhas = new QVBoxLayout;
    LbMensagem1 = new QLabel;
    LbMensagem1->setObjectName("LbMensagem1");
    LbMensagem1->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    LbMensagem2 = new QLabel;
    LbMensagem2->setObjectName("LbMensagem2");
    LbMensagem2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    for (QLabel* l : {LbMensagem1, LbMensagem2}) {
        // Qt would otherwise guess the format, and text that looks like markup would be rendered
        // as such.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setFixedWidth(LarguraTexto);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        linhas->addWidget(l);
    }
    corpo->addLayout(linhas);
    geral->addLayout(corpo);

    auto* painel = new QFrame;
    painel->setObjectName("Panel1");
    painel->setFrameShape(QFrame::StyledPanel);
    botoes_ = new QHBoxLayout(painel);
    botoes_->addStretch();
    geral->addWidget(painel);
}

QPushButton* DialogoMensagem::NovoBotao(const char* nome, const QString& caption,
                                        const QString& dica, const char* resposta) {
    auto* b = new QPushButton(caption);
    b->setObjectName(nome);
    b->setToolTip(dica);
    b->setMinimumWidth(90);
    connect(b, &QPushButton::clicked, this, [this, resposta] {
        resposta_ = resposta;
        accept();
    });
    // The constructor left one stretch at the end, and buttons go in just before it. After the
    // first button the count is 2, so a leading stretch is added and the row is centred; a second
    // button then makes 4, and the test does not hold again.
    botoes_->insertWidget(botoes_->count() - 1, b);
    if (botoes_->count() == 2) botoes_->insertStretch(0);
    return b;
}

// `resposta` works both ways: on entry it names the suggested answer, on return it holds the
// chosen one. Closing the dialog without a button leaves the entry value.
void DialogoMensagem::Exibe(const std::string& texto, std::string& resposta) {
    const LinhasMensagem linhas = Divide_Mensagem(texto);
    // A carriage return inside a line breaks it, as the callers write it.
    const auto linha = [](const std::string& t) { return ParaQtLinhas(t); };
    LbMensagem1->setText(linha(linhas.Linha1));
    LbMensagem2->setText(linha(linhas.Linha2));
    LbMensagem2->setVisible(!linhas.Linha2.empty());
    // Set before exec, because showing the dialog calls Ativa, which may read it to pick the
    // default button.
    resposta_ = resposta;
    // The size must be settled first, since the centring below uses rect().
    adjustSize();
    if (const QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
    exec();
    resposta = resposta_;
}

void DialogoMensagem::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    Ativa();
}

// ---- Txxfmsg1 ----

Txxfmsg1::Txxfmsg1()
    : DialogoMensagem(QString::fromUtf8("Confirmação"), QStyle::SP_MessageBoxQuestion) {
    setObjectName("xxfmsg1");
    BTSIM = NovoBotao("BTSIM", "&Sim", QString::fromUtf8("Confirma a opção"), "S");
    BtNAO =
        NovoBotao("BtNAO", QString::fromUtf8("&Não"), QString::fromUtf8("Cancela a opção"), "N");
    BTCancela = NovoBotao("BTCancela", "&Cancelar", QString::fromUtf8("Cancela a opção"), "C");
}

// Only "S" makes Sim the default; "N", "C" or an empty answer fall to Não, so a bare Enter says
// yes only when the caller suggested it.
void Txxfmsg1::Ativa() {
    QPushButton* padrao = resposta_ == "S" ? BTSIM : BtNAO;
    for (QPushButton* b : {BTSIM, BtNAO, BTCancela}) b->setDefault(b == padrao);
    padrao->setFocus(Qt::OtherFocusReason);
}

void Txxfmsg1::keyPressEvent(QKeyEvent* evento) {
    // Esc is "Cancelar", an answer of its own, not the close box.
    if (evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier) {
        // click() takes the button's own path and stores "C"; QDialog's handling of Esc would
        // reject and leave the entry answer.
        BTCancela->click();
        return;
    }
    DialogoMensagem::keyPressEvent(evento);
}

// ---- Txxfmsg2 ----

Txxfmsg2::Txxfmsg2() : DialogoMensagem("Mensagem", QStyle::SP_MessageBoxInformation) {
    setObjectName("xxfmsg2");
    BtOK = NovoBotao("BtOK", "OK", QString::fromUtf8("Confirma a opção"), "S");
}

void Txxfmsg2::Ativa() {
    BtOK->setDefault(true);
    BtOK->setFocus(Qt::OtherFocusReason);
}

// ---- ApresentadorQt ----

ApresentadorQt::ApresentadorQt()
    : msg1_(std::make_unique<Txxfmsg1>()), msg2_(std::make_unique<Txxfmsg2>()) {}

ApresentadorQt::~ApresentadorQt() = default;

void ApresentadorQt::DefineJanela(JanelaPrincipal* janela) {
    janela_ = janela;
    if (janela != nullptr) {
        connect(janela, &JanelaPrincipal::Saindo, this, &ApresentadorQt::Encerra);
        connect(janela, &JanelaPrincipal::Encerrado, this, &ApresentadorQt::Encerra);
    }
}

void ApresentadorQt::Encerra() {
    // The flag goes up before the dialogs close, so a message arriving meanwhile opens no new one.
    // Rejecting ends their exec with the answer they had on entry, which also frees a run's thread
    // blocked in Apresenta.
    encerrando_ = true;
    std::vector<DialogoMensagem*> abertos = extras_;
    abertos.push_back(msg1_.get());
    abertos.push_back(msg2_.get());
    for (DialogoMensagem* d : abertos)
        if (d->isVisible()) d->reject();
}

void ApresentadorQt::Apresenta(TipoDialogo tipo, const std::string& texto, std::string& resposta) {
    if (encerrando_) {
        console_.Apresenta(tipo, texto, resposta);
        return;
    }
    // A blocking queued call to the same thread would deadlock, hence this direct path. The lambda
    // below may capture by reference, as its caller stays blocked until it ends.
    if (QThread::currentThread() == thread()) {
        ApresentaAqui(tipo, texto, resposta);
        return;
    }
    // From the run's thread: the dialog lives on the GUI thread, the caller waits for it.
    QMetaObject::invokeMethod(
        this, [&] { ApresentaAqui(tipo, texto, resposta); }, Qt::BlockingQueuedConnection);
}

void ApresentadorQt::ApresentaAqui(TipoDialogo tipo, const std::string& texto,
                                   std::string& resposta) {
    // Asked from the run's thread just before the program began to end.
    if (encerrando_) {
        console_.Apresenta(tipo, texto, resposta);
        return;
    }
    DialogoMensagem* dialogo =
        tipo == TipoDialogo::Confirmacao ? static_cast<DialogoMensagem*>(msg1_.get()) : msg2_.get();
    // The dialog is still waiting for an earlier answer (a message of the run while the window
    // shows one of its own): this one gets a dialog of its own, or it would return unseen.
    std::unique_ptr<DialogoMensagem> outro;
    if (dialogo->isVisible()) {
        if (tipo == TipoDialogo::Confirmacao)
            outro = std::make_unique<Txxfmsg1>();
        else
            outro = std::make_unique<Txxfmsg2>();
        dialogo = outro.get();
        // Listed so that Encerra can reach it. The list does not own it, so the erase below must
        // come before `outro` frees the dialog; for the two reused dialogs that erase finds
        // nothing.
        extras_.push_back(dialogo);
    }
    dialogo->Exibe(texto, resposta);
    std::erase(extras_, dialogo);
    // Like any dialog closing over it, the window becomes active again, and its activation
    // sequence runs before the caller sees the answer.
    if (janela_ && janela_->isVisible() && !janela_->isMinimized()) {
        janela_->activateWindow();
        janela_->DialogoFechado();
    }
}

}  // namespace kv
