// The prepared statements a connection keeps: how they are prepared, how the quoted values of a
// statement travel as their parameters, and how the rows of a select are fetched and rendered.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fb/sessao.h"

namespace kv::detail {

namespace {

namespace FB = fb::FB;

// The most bytes a Firebird VARCHAR can hold. Entrada refuses longer values and never declares a
// parameter wider than this.
constexpr unsigned kMaxVarchar = 32765;

// Gives the widest character of a set, by which Prepara turns a column's byte length into
// characters: a VARCHAR(30) in UTF8 is described with 120 bytes, and 120 / 4 gives 30. Only the
// low byte of the argument names the set; the collation sits above it.
unsigned BytesPorCaracter(unsigned charset) {
    switch (charset & 0xFFu) {
        case 3:  // UNICODE_FSS
            return 3;
        case 4:   // UTF8
        case 69:  // GB18030
            return 4;
        case 5:   // SJIS_0208
        case 6:   // EUCJ_0208
        case 44:  // KSC_5601
        case 56:  // BIG_5
        case 57:  // GB_2312
        case 67:  // GBK
        case 68:  // CP943C
            return 2;
        default:
            return 1;
    }
}

// Works on the digits of the integer, so no decimal is lost to floating point. With v = -5 and
// escala = -2, "5" is padded to "005", the comma goes in before the last two digits and the sign
// comes last: "-0,05". A positive scale appends zeros instead.
std::string FormataEscalado(std::int64_t v, int escala) {
    const bool negativo = v < 0;
    // Negating in unsigned arithmetic also holds for the smallest 64-bit value, whose positive
    // counterpart does not fit in int64.
    const std::uint64_t a =
        negativo ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string d = std::to_string(a);
    if (escala > 0) {
        d.append(static_cast<std::size_t>(escala), '0');
    } else if (escala < 0) {
        const std::size_t casas = static_cast<std::size_t>(-escala);
        if (d.size() <= casas) d.insert(0, casas - d.size() + 1, '0');
        d.insert(d.size() - casas, 1, ',');
    }
    if (negativo) d.insert(0, 1, '-');
    return d;
}

std::string FormataReal(double v, int digitos) {
    // Negative zero also compares equal to 0, so it never shows as "-0".
    if (v == 0) return "0";
    char b[64];
    // The caller picks digits the type can really hold: a 32-bit 0.1 widened to double is
    // 0.100000001490116 at 15 digits, but 0.1 at 7.
    std::snprintf(b, sizeof b, "%.*g", digitos, v);
    std::string s(b);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

std::string FormataData(FB::IUtil* util, ISC_DATE data) {
    unsigned ano = 0, mes = 0, dia = 0;
    util->decodeDate(data, &ano, &mes, &dia);
    char b[48];
    std::snprintf(b, sizeof b, "%02u/%02u/%04u", dia, mes, ano);
    return b;
}

std::string FormataHora(FB::IUtil* util, ISC_TIME hora) {
    unsigned h = 0, m = 0, s = 0, fracao = 0;
    // The fraction of a second is decoded because the call asks for it, but it is not shown.
    util->decodeTime(hora, &h, &m, &s, &fracao);
    char b[48];
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", h, m, s);
    return b;
}

// Copies the value out instead of casting the pointer, since a field inside a byte buffer is not
// an object of type T and may not be aligned for it.
template <class T>
T Bytes(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Parameter i takes bytes as they are: CHAR/VARCHAR of OCTETS, as RDB$DB_KEY.
bool DeOctetos(fb::Status& st, FB::IMessageMetadata* descrita, unsigned i) {
    // The low bit of a Firebird type code only says that the field may be null, so it is masked
    // off before comparing.
    const unsigned tipo = descrita->getType(&st, i) & ~1u;
    return (tipo == SQL_TEXT || tipo == SQL_VARYING) && descrita->getCharSet(&st, i) == 1;
}

}  // namespace

// The result points into the row buffer and copies nothing, so it must be copied before the next
// fetch overwrites that buffer.
std::string_view TextoVariavel(const unsigned char* campo, unsigned declarado,
                               const std::string& coluna) {
    const auto tamanho = Bytes<std::uint16_t>(campo);
    if (tamanho > declarado) {
        throw ErroBanco("Resposta inv\xE1lida do banco de dados: a coluna " + coluna +
                        " veio com " + std::to_string(tamanho) + " bytes, mais que os " +
                        std::to_string(declarado) + " declarados");
    }
    return {reinterpret_cast<const char*>(campo) + sizeof tamanho, tamanho};
}

// Prepares the text and, for a select, works out the layout in which Busca will read its rows.
// Each column gets two records: a Leitura, with the type, scale and offsets in the fetched
// message, and a Coluna, with what callers are told about it. A statement that is not a select
// leaves both lists empty.
std::unique_ptr<Preparado> Sessao::Prepara(fb::Status& st, FB::ITransaction* tra,
                                           const std::string& texto, bool select) {
    FB::IMaster* m = lib_->Master();
    auto p = std::make_unique<Preparado>();
    // The prefetch flag brings the metadata along with the prepare, which saves further trips to
    // the server for the descriptions read below.
    p->cmd = fb::Alca<FB::IStatement>(
        m, anexo_->prepare(&st, tra, static_cast<unsigned>(texto.size()), texto.data(), dialeto_,
                           FB::IStatement::PREPARE_PREFETCH_METADATA));
    p->entradaDescrita = fb::Alca<FB::IMessageMetadata>(m, p->cmd->getInputMetadata(&st));
    if (!select) return p;

    fb::Alca<FB::IMessageMetadata> meta(m, p->cmd->getOutputMetadata(&st));
    const unsigned n = meta->getCount(&st);
    // Every column is fetched in a shape this layer renders itself, so the text does not
    // depend on the dialect: integers and NUMERICs as BIGINT with their scale, floating types
    // as DOUBLE, DATE as TIMESTAMP.
    fb::Alca<FB::IMetadataBuilder> construtor(m, meta->getBuilder(&st));
    p->leituras.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        const unsigned tipo = meta->getType(&st, i) & ~1u;
        const int escala = meta->getScale(&st, i);
        const unsigned tamanho = meta->getLength(&st, i);
        Leitura& l = p->leituras[i];
        l.tipo = tipo;
        l.escala = escala;
        l.tamanho = tamanho;
        Coluna c;
        c.nome = meta->getAlias(&st, i);
        c.tamanho = static_cast<int>(tamanho);
        unsigned novo = 0, novoTamanho = 0;
        switch (tipo) {
            case SQL_TEXT:
            case SQL_VARYING:
                c.tipo = TipoColuna::Texto;
                // Callers get the length in characters, while Leitura keeps the bytes, which are
                // what Busca must read.
                c.tamanho = static_cast<int>(tamanho / BytesPorCaracter(meta->getCharSet(&st, i)));
                break;
            case SQL_SHORT:
            case SQL_LONG:
            case SQL_INT64:
                // A negative scale marks a NUMERIC or DECIMAL stored as an integer: 12,34 arrives
                // as 1234 with scale -2. The scale stays in the Leitura, so that FormataEscalado
                // can put the comma back.
                c.tipo = escala < 0 ? TipoColuna::Decimal : TipoColuna::Inteiro;
                novo = SQL_INT64;
                novoTamanho = 8;
                break;
            case SQL_FLOAT:
            case SQL_D_FLOAT:
            case SQL_DOUBLE:
                c.tipo = escala < 0 ? TipoColuna::Decimal : TipoColuna::Flutuante;
                // Noted before the type becomes DOUBLE, because Busca can no longer tell from the
                // message that the column had only 32 bits.
                l.flutuante32 = tipo == SQL_FLOAT;
                novo = SQL_DOUBLE;
                novoTamanho = 8;
                break;
            case SQL_TYPE_DATE:
                c.tipo = TipoColuna::Data;
                novo = SQL_TIMESTAMP;
                novoTamanho = 8;
                break;
            case SQL_TIMESTAMP:
                c.tipo = TipoColuna::DataHora;
                break;
            case SQL_TYPE_TIME:
                c.tipo = TipoColuna::Hora;
                break;
            case SQL_BLOB:
                c.tipo = TipoColuna::Blob;
                break;
            case SQL_BOOLEAN:
                c.tipo = TipoColuna::Logico;
                break;
            default:
                c.tipo = TipoColuna::Outro;
                break;
        }
        if (c.tipo == TipoColuna::Decimal) {
            // Firebird counts decimals as a negative power of ten, so the sign is turned: scale -2
            // is told to callers as 2.
            c.escala = -escala;
            c.tamanho = -escala;
        }
        if (novo != 0) {
            construtor->setType(&st, i, novo | 1u);
            construtor->setLength(&st, i, novoTamanho);
            // The Leitura must follow the coerced type, since Busca chooses how to decode by it;
            // columns without a new type keep the described one.
            l.tipo = novo;
            l.tamanho = novoTamanho;
        }
        p->colunas.push_back(std::move(c));
    }
    // The coerced shape must be handed to openCursor: fetching into it otherwise writes past
    // the buffer.
    p->saida = fb::Alca<FB::IMessageMetadata>(m, construtor->getMetadata(&st));
    // Offsets come from the built metadata and not from the described one: a SMALLINT widened to
    // eight bytes moves the fields after it.
    for (unsigned i = 0; i < n; ++i) {
        p->leituras[i].deslocamento = p->saida->getOffset(&st, i);
        p->leituras[i].deslocamentoNulo = p->saida->getNullOffset(&st, i);
    }
    p->tamanhoSaida = p->saida->getMessageLength(&st);
    return p;
}

// The text alone is the key, so `select` counts only when the text is first prepared, and one text
// must always be asked for with the same value. The reference lasts until a later call finds the
// map full and clears it, so it must not be held across another call to Guardado.
Preparado& Sessao::Guardado(fb::Status& st, FB::ITransaction* tra, const std::string& texto,
                            bool select) {
    if (const auto it = preparados_.find(texto); it != preparados_.end()) return *it->second;
    // Prepared before the map is cleared, so that an exception here leaves the kept statements in
    // place.
    auto p = Prepara(st, tra, texto, select);
    if (preparados_.size() >= kMaxPreparados) preparados_.clear();
    return *preparados_.emplace(texto, std::move(p)).first->second;
}

// Asks the server once and remembers the answer in charset_. It goes through Prepara and not
// Guardado: the statement is needed a single time, and the map of kept statements is not touched
// while Entrada holds a reference into it.
unsigned Sessao::IdCharset(fb::Status& st, FB::ITransaction* tra) {
    if (charset_ != kCharsetDesconhecido) return charset_;
    // Literals in a statement's text are read in the connection's character set; parameters
    // that stand for them must say the same set.
    const auto p = Prepara(st, tra,
                           "SELECT MON$CHARACTER_SET_ID FROM MON$ATTACHMENTS "
                           "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION",
                           true);
    Cursor c;
    Busca(st, tra, *p, false, false, c);
    // Busca renders the number as text, hence the conversion back. No row counts as 0, which is
    // the set NONE.
    charset_ = static_cast<unsigned>(std::stoul(c.Vazio() ? std::string("0") : c.Valor(0)));
    return charset_;
}

bool Sessao::Entrada(fb::Status& st, FB::ITransaction* tra, Preparado& p,
                     const std::vector<ValorLiteral>& valores) {
    const unsigned n = p.entradaDescrita->getCount(&st);
    // A count that differs from what Firebird described means the values cannot be matched to the
    // parameters by position.
    if (n != valores.size()) return false;
    if (n == 0) return true;
    // Every value is checked before anything changes: one that cannot travel as a parameter
    // sends the statement as text and leaves the kept message as it was.
    for (unsigned i = 0; i < n; ++i) {
        if (valores[i].bytes.size() > kMaxVarchar) return false;
        // X'..' bytes go in unconverted; a parameter is converted from the set of its message
        // into the column's, which only OCTETS (a record's key) leaves alone.
        if (valores[i].octetos && !DeOctetos(st, p.entradaDescrita.get(), i)) return false;
    }
    const MensagemEntrada& atual = p.entrada;
    bool refaz = !atual.meta;
    // A copy, so that the kept message does not change until its replacement is complete.
    std::vector<unsigned> capacidade = atual.capacidade;
    capacidade.resize(n, 0);
    for (unsigned i = 0; i < n; ++i) {
        const std::size_t precisa = valores[i].bytes.size();
        if (precisa > capacidade[i]) {
            // Room grows to twice the need, from 32 up to the limit, so that slightly longer
            // values later do not force a rebuild: 5 bytes reserve 32, 20 reserve 40 and 20000
            // reserve 32765. Capacities never shrink.
            capacidade[i] = static_cast<unsigned>(
                std::min<std::size_t>(std::max<std::size_t>(precisa * 2, 32), kMaxVarchar));
            refaz = true;
        }
    }
    if (refaz) {
        FB::IMaster* m = lib_->Master();
        const unsigned charset = IdCharset(st, tra);
        fb::Alca<FB::IMetadataBuilder> b(m, p.entradaDescrita->getBuilder(&st));
        for (unsigned i = 0; i < n; ++i) {
            b->setType(&st, i, SQL_VARYING | 1u);
            b->setSubType(&st, i, 0);
            b->setScale(&st, i, 0);
            b->setLength(&st, i, capacidade[i]);
            b->setCharSet(&st, i, valores[i].octetos ? 1u /* OCTETS */ : charset);
        }
        MensagemEntrada nova;
        nova.meta = fb::Alca<FB::IMessageMetadata>(m, b->getMetadata(&st));
        nova.deslocamentos.resize(n);
        nova.deslocamentosNulo.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            nova.deslocamentos[i] = nova.meta->getOffset(&st, i);
            nova.deslocamentosNulo[i] = nova.meta->getNullOffset(&st, i);
        }
        nova.dados.assign(nova.meta->getMessageLength(&st), 0);
        nova.capacidade = std::move(capacidade);
        // The swap comes last: if a call above throws, the statement still has its former message,
        // with shape and buffer in agreement.
        p.entrada = std::move(nova);
    }
    MensagemEntrada& e = p.entrada;
    for (unsigned i = 0; i < n; ++i) {
        const std::string& v = valores[i].bytes;
        unsigned char* campo = e.dados.data() + e.deslocamentos[i];
        // The size fits in 16 bits because values above kMaxVarchar were turned away at the top.
        const auto tamanho = static_cast<std::uint16_t>(v.size());
        std::memcpy(campo, &tamanho, sizeof tamanho);
        // Bytes of a longer earlier value may remain after this one; the length written before
        // them keeps them out of the value.
        std::memcpy(campo + sizeof tamanho, v.data(), v.size());
        const std::int16_t nulo = 0;
        std::memcpy(e.dados.data() + e.deslocamentosNulo[i], &nulo, sizeof nulo);
    }
    return true;
}

// Runs the select and copies every row into the cursor as text. With comValores, Entrada must have
// filled p.entrada just before, since its message is sent as it stands. With comChave, the first
// two columns are left out of the column list, but their values are still added to each row.
void Sessao::Busca(fb::Status& st, FB::ITransaction* tra, Preparado& p, bool comValores,
                   bool comChave, Cursor& cursor) {
    FB::IMaster* m = lib_->Master();
    FB::IUtil* util = lib_->Util();
    const unsigned primeira = comChave ? 2u : 0u;
    const auto n = static_cast<unsigned>(p.leituras.size());
    cursor.colunas_.assign(p.colunas.begin() + std::min(primeira, n), p.colunas.end());
    cursor.temChave_ = comChave;
    // One buffer serves all rows, so each value is copied into `v` before the next fetch.
    std::vector<unsigned char> msg(p.tamanhoSaida);
    fb::Alca<FB::IResultSet> rs(
        m, p.cmd->openCursor(&st, tra, comValores ? p.entrada.meta.get() : nullptr,
                             comValores ? p.entrada.dados.data() : nullptr, p.saida.get(), 0));
    while (rs->fetchNext(&st, msg.data()) == FB::IStatus::RESULT_OK) {
        for (unsigned i = 0; i < n; ++i) {
            const Leitura& l = p.leituras[i];
            const unsigned char* c = msg.data() + l.deslocamento;
            const bool nulo = Bytes<std::int16_t>(msg.data() + l.deslocamentoNulo) != 0;
            std::string v;
            if (!nulo) {
                switch (l.tipo) {
                    case SQL_TEXT:
                        // Key columns keep their full length: a byte 0x20 at the end of an
                        // RDB$DB_KEY belongs to the key and is not padding.
                        v.assign(reinterpret_cast<const char*>(c), l.tamanho);
                        // CHAR keeps no padding, so it compares equal to a VARCHAR.
                        if (i >= primeira) {
                            while (!v.empty() && v.back() == ' ') v.pop_back();
                        }
                        break;
                    case SQL_VARYING:
                        v = TextoVariavel(c, l.tamanho, p.colunas[i].nome);
                        break;
                    case SQL_INT64:
                        v = FormataEscalado(Bytes<std::int64_t>(c), l.escala);
                        break;
                    case SQL_DOUBLE: {
                        const double d = Bytes<double>(c);
                        if (l.escala < 0) {
                            // Dialect 1 keeps NUMERIC(p,s) as DOUBLE with a scale.
                            const double f = std::pow(10.0, -l.escala);
                            // Rounding matters, as the product may fall just short: 0.29 * 100 is
                            // 28.999999999999996, which llround makes 29, shown as "0,29".
                            v = FormataEscalado(std::llround(d * f), l.escala);
                        } else {
                            v = FormataReal(d, l.flutuante32 ? 7 : 15);
                        }
                        break;
                    }
                    case SQL_TIMESTAMP: {
                        const auto ts = Bytes<ISC_TIMESTAMP>(c);
                        v = FormataData(util, ts.timestamp_date);
                        // A DATE column was coerced to TIMESTAMP and arrives with time zero, so it
                        // shows as a date alone; a TIMESTAMP at midnight shows the same way.
                        if (ts.timestamp_time != 0) {
                            v += ' ';
                            v += FormataHora(util, ts.timestamp_time);
                        }
                        break;
                    }
                    case SQL_TYPE_TIME:
                        v = FormataHora(util, Bytes<ISC_TIME>(c));
                        break;
                    case SQL_BLOB:
                        // The row holds only the blob's id, so its contents are read here, in the
                        // same transaction, while the cursor is still open.
                        v = LeBlob(st, tra, Bytes<ISC_QUAD>(c));
                        break;
                    case SQL_BOOLEAN:
                        v = *c ? "True" : "False";
                        break;
                    default:
                        break;
                }
            }
            // A null goes in as empty text with its flag set, which tells it from an empty string.
            cursor.Acrescenta(v, nulo);
        }
    }
    cursor.Encadeia();
    // A successful close also releases the result set in Firebird's interface, so the handle must
    // not release it again.
    rs->close(&st);
    rs.Solta();
}

}  // namespace kv::detail
