// Where one select and one write of the agent spend their time. The agent composes every
// statement as text with its values inside, and its database layer gives each select and each
// write a transaction of its own; this tool times the same keyed select (the agent's commonest:
// a KVMFIN entry by its whole key) and the same INSERT the agent's way and then without a
// transaction per select, and prepared once with parameters, so the shares of transaction,
// prepare and execution show.
//
//   kvbench_sql PAYROLL_DATA.FDB [N]      (a database made by bench/gera.sh; N statements, 2000)
//
// The writes go to a scratch database created next to it with forced writes off, so they show
// the agent's cost rather than the disk's; last, the same INSERTs in groups of commits of
// several sizes, with forced writes on and off.
#include <firebird/Interface.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fb/conexao.h"

namespace {

using namespace Firebird;
using Relogio = std::chrono::steady_clock;

// The three key columns that vary from one entry to the next. The other five columns of the KVMFIN
// key are constants written into Select and Insert, so an Entrada is enough to build the whole
// key.
struct Entrada {
    std::string emp, cad, seq;
};

// The constants here must stay equal to those of parametrizado in Executa: the figures can be
// compared only while the text form and the parameter form ask for the same row.
std::string Select(const Entrada& e) {
    return "SELECT * FROM KVMFIN WHERE CODEMP='" + e.emp + "' AND CODCAD='" + e.cad +
           "' AND ANOMES='2025-05' AND CODFOL='01' AND CODTOM='0000' AND ANOFER='0000' AND "
           "SEQFER='00' AND SEQUEN='" +
           e.seq + "'";
}

// The values after the key are the same for each row, and go as quoted text with a decimal comma
// because TabelaPortal declares them VARCHAR. The prepared INSERT in Executa repeats them and has
// to change along with this one.
std::string Insert(const Entrada& e) {
    return "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, "
           "CODVER, TIPVER, BASCAL, QUAVER, TIPINF, DESTIP, PREVER, VALVER) Values  ('" +
           e.emp + "', '" + e.cad + "', '2025-05', '01', '0000', '0000', '00', '" + e.seq +
           "', '0017', 'P', '4321,00', '1,00', 'V', 'VALOR', '', '43,21') ";
}

// The primary key covers the eight key columns, so a second round of the same entries would be
// refused as duplicates. That is why Executa empties the table between one way of writing and the
// next.
constexpr const char* TabelaPortal =
    "CREATE TABLE KVMFIN (CODEMP VARCHAR(4) NOT NULL, CODCAD VARCHAR(10) NOT NULL, ANOMES "
    "VARCHAR(8) NOT NULL, CODFOL VARCHAR(2) NOT NULL, CODTOM VARCHAR(4) NOT NULL, ANOFER "
    "VARCHAR(4) NOT NULL, SEQFER VARCHAR(2) NOT NULL, SEQUEN VARCHAR(4) NOT NULL, CODVER "
    "VARCHAR(4), TIPVER VARCHAR(2), BASCAL VARCHAR(20), QUAVER VARCHAR(20), TIPINF VARCHAR(2), "
    "DESTIP VARCHAR(40), PREVER VARCHAR(4), VALVER VARCHAR(20), CONSTRAINT PK_KVMFIN PRIMARY KEY "
    "(CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN))";

// Microseconds per item of `n` for one way of doing the work.
void Mede(const char* como, std::size_t n, const std::function<void()>& trabalho) {
    // A steady clock, so a change of the system's time during a run cannot distort the figure.
    const auto t0 = Relogio::now();
    trabalho();
    // The elapsed time covers the whole batch and is divided by `n` on the next line: 500 ms for
    // 2000 statements prints as 250 us. `n` must not be zero, which Executa ensures by returning
    // early when it found no entries.
    const double us = std::chrono::duration<double, std::micro>(Relogio::now() - t0).count();
    std::printf("  %-66s %8.0f us\n", como, us / static_cast<double>(n));
}

// The raw client: one attachment, transactions as asked.
class Bruto {
  public:
    // Connects at once. Failures arrive as FbException, because ThrowStatusWrapper turns an error
    // status into a throw, so the calls below need no checks of their own.
    Bruto(const std::string& banco, unsigned dialeto)
        : master_(fb_get_master_interface()), st_(master_->getStatus()), dialeto_(dialeto) {
        IXpbBuilder* dpb =
            master_->getUtilInterface()->getXpbBuilder(&st_, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st_, isc_dpb_user_name, "SYSDBA");
        // The same character set that Executa gives the agent's connections, so both sides convert
        // text alike.
        dpb->insertString(&st_, isc_dpb_lc_ctype, "WIN1252");
        dpb->insertInt(&st_, isc_dpb_sql_dialect, static_cast<int>(dialeto));
        prov_ = master_->getDispatcher();
        att_ = prov_->attachDatabase(&st_, banco.c_str(), dpb->getBufferLength(&st_),
                                     dpb->getBuffer(&st_));
        // The parameter block is needed only during the attach call, which has copied what it
        // wants by now.
        dpb->dispose();
    }
    // Nothing may leave a destructor that can run while another exception is unwinding, hence the
    // empty catch. The status goes last, since detach still reports through it.
    ~Bruto() {
        try {
            att_->detach(&st_);
        } catch (...) {
        }
        prov_->release();
        st_.dispose();
    }
    Bruto(const Bruto&) = delete;
    Bruto& operator=(const Bruto&) = delete;

    // The two parameter blocks differ only in read against write. Read committed with record
    // versions reads the last committed version of a row instead of stopping at another's pending
    // change, and nowait makes a lock conflict fail at once, so no waiting slips into the timings.
    // The caller ends the transaction with commit, which also releases the interface.
    ITransaction* Inicia(bool escrita) {
        const unsigned char leitura[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                         isc_tpb_rec_version, isc_tpb_nowait};
        const unsigned char gravacao[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                          isc_tpb_rec_version, isc_tpb_nowait};
        return escrita ? att_->startTransaction(&st_, sizeof gravacao, gravacao)
                       : att_->startTransaction(&st_, sizeof leitura, leitura);
    }
    // Length 0 tells the client that the text ends at its null byte. Prefetching the metadata
    // brings the column and parameter descriptions back with the prepare, so Le and Parametros can
    // read them without another trip to the server. The caller frees the statement.
    IStatement* Prepara(ITransaction* t, const std::string& sql) {
        return att_->prepare(&st_, t, 0, sql.c_str(), dialeto_,
                             IStatement::PREPARE_PREFETCH_METADATA);
    }
    // Opens, fetches every row, closes.
    void Le(IStatement* s, ITransaction* t, IMessageMetadata* entrada, void* dados) {
        // The server's own description of the row sizes the buffer, so the columns arrive in their
        // native form and no time goes into turning them into text, unlike in the agent's layer.
        IMessageMetadata* saida = s->getOutputMetadata(&st_);
        std::vector<unsigned char> linha(saida->getMessageLength(&st_));
        IResultSet* rs = s->openCursor(&st_, t, entrada, dados, saida, 0);
        // Each fetch overwrites the same buffer, as only the cost matters here. The loop ends at
        // the first result other than RESULT_OK, which is the end of the rows; an error throws
        // instead.
        while (rs->fetchNext(&st_, linha.data()) == IStatus::RESULT_OK) {
        }
        rs->close(&st_);
        saida->release();
    }

    // Declared before st_, which is built from it: members are initialised in the order of
    // declaration, whatever the constructor's list says.
    IMaster* master_;
    ThrowStatusWrapper st_;
    unsigned dialeto_;
    IProvider* prov_ = nullptr;
    IAttachment* att_ = nullptr;
};

// The input message of a prepared statement whose parameters are all texts.
class Parametros {
  public:
    // The buffer takes the length of the server's input message, so one object serves a statement
    // for many executions, with Define overwriting the values in place. It keeps a reference to
    // the caller's status, which must outlive it.
    Parametros(ThrowStatusWrapper& st, IStatement* s)
        : st_(st), meta_(s->getInputMetadata(&st)), dados_(meta_->getMessageLength(&st)) {}
    ~Parametros() { meta_->release(); }
    Parametros(const Parametros&) = delete;
    Parametros& operator=(const Parametros&) = delete;

    void Define(unsigned i, const std::string& v) {
        unsigned char* p = dados_.data() + meta_->getOffset(&st_, i);
        const auto n = static_cast<unsigned short>(v.size());
        // In Firebird's type codes the lowest bit marks a nullable column, so both codes mean
        // VARCHAR. Its layout is a two-byte length and then the characters: "0001" becomes the
        // number 4 followed by four bytes.
        if (meta_->getType(&st_, i) == SQL_VARYING + 1 || meta_->getType(&st_, i) == SQL_VARYING) {
            std::memcpy(p, &n, sizeof n);
            std::memcpy(p + sizeof n, v.data(), n);
        } else {
            // A CHAR parameter has no length field, so the rest of its declared width is filled
            // with blanks before the value is copied over the start.
            std::memset(p, ' ', meta_->getLength(&st_, i));
            std::memcpy(p, v.data(), n);
        }
        // Zero in the null indicator means that a value is present.
        std::memset(dados_.data() + meta_->getNullOffset(&st_, i), 0, sizeof(short));
    }
    IMessageMetadata* Meta() { return meta_; }
    void* Dados() { return dados_.data(); }

  private:
    ThrowStatusWrapper& st_;
    IMessageMetadata* meta_;
    std::vector<unsigned char> dados_;
};

// Runs the ways one after another over the same list of entries. Returns 1 when the payroll
// database has no suitable rows and 0 at the end; database errors pass through to main.
int Executa(const std::string& dados, std::size_t n) {
    kv::ParametrosConexao p;
    p.Define(kv::param::Database, dados);
    p.Define(kv::param::UserName, "SYSDBA");
    p.Define(kv::param::SQLDialect, "1");
    p.Define(kv::param::ServerCharSet, "WIN1252");

    std::vector<Entrada> entradas;
    {
        // The list is read in a block of its own, before any timing, so that neither this
        // connection nor its cursor is still around when the measurements begin.
        kv::Conexao c(p);
        c.Abrir();
        kv::Cursor k = c.Selecionar(
            "SELECT FIRST " + std::to_string(n) +
            " CODEMP, CODCAD, SEQUEN FROM KVMFIN WHERE ANOMES='2025-05' AND CODFOL='01'");
        for (k.First(); !k.Eof(); k.Next())
            entradas.push_back({k.Campo("CODEMP"), k.Campo("CODCAD"), k.Campo("SEQUEN")});
    }
    if (entradas.empty()) {
        std::fprintf(stderr, "kvbench_sql: no KVMFIN rows of 2025-05 in %s\n", dados.c_str());
        return 1;
    }
    // From here on `n` is the number of rows found, which can be lower than asked: with 2000 asked
    // and 1500 found, each time is divided by 1500.
    n = entradas.size();
    std::printf("%zu keyed selects of KVMFIN (%s), dialect 1\n", n, dados.c_str());

    {
        // Opened outside Mede here and in the blocks below, so connecting is never counted.
        kv::Conexao c(p);
        c.Abrir();
        Mede("agent's database layer: transaction + prepare + fetch as text", n, [&] {
            for (const auto& e : entradas) c.Selecionar(Select(e));
        });
    }
    {
        Bruto b(dados, 1);
        Mede("raw client: transaction + prepare + fetch, per select", n, [&] {
            for (const auto& e : entradas) {
                ITransaction* t = b.Inicia(false);
                IStatement* s = b.Prepara(t, Select(e));
                b.Le(s, t, nullptr, nullptr);
                s->free(&b.st_);
                t->commit(&b.st_);
            }
        });
        // The same prepares and fetches as above with one start and one commit in all, so the gap
        // between the two figures is the cost of a transaction per select.
        Mede("raw client: prepare + fetch, one transaction for all", n, [&] {
            ITransaction* t = b.Inicia(false);
            for (const auto& e : entradas) {
                IStatement* s = b.Prepara(t, Select(e));
                b.Le(s, t, nullptr, nullptr);
                s->free(&b.st_);
            }
            t->commit(&b.st_);
        });
        // The question marks stand where Select puts emp, cad and seq, and are numbered 0, 1 and 2
        // in the Define calls.
        const std::string parametrizado =
            "SELECT * FROM KVMFIN WHERE CODEMP=? AND CODCAD=? AND ANOMES='2025-05' AND "
            "CODFOL='01' AND CODTOM='0000' AND ANOFER='0000' AND SEQFER='00' AND SEQUEN=?";
        Mede("raw client: prepared once with parameters, transaction per select", n, [&] {
            // This transaction serves the prepare only. A Firebird statement belongs to the
            // attachment, so it outlives this commit and can run in the new transaction of each
            // select.
            ITransaction* t0 = b.Inicia(false);
            IStatement* s = b.Prepara(t0, parametrizado);
            t0->commit(&b.st_);
            {
                // The inner block releases the message description before the statement it came
                // from is freed.
                Parametros chave(b.st_, s);
                for (const auto& e : entradas) {
                    ITransaction* t = b.Inicia(false);
                    chave.Define(0, e.emp);
                    chave.Define(1, e.cad);
                    chave.Define(2, e.seq);
                    b.Le(s, t, chave.Meta(), chave.Dados());
                    t->commit(&b.st_);
                }
            }
            s->free(&b.st_);
        });
        // With one prepare and one transaction spread over the batch, what is left is mostly
        // execution and fetch.
        Mede("raw client: prepared once with parameters, one transaction", n, [&] {
            ITransaction* t = b.Inicia(false);
            IStatement* s = b.Prepara(t, parametrizado);
            {
                Parametros chave(b.st_, s);
                for (const auto& e : entradas) {
                    chave.Define(0, e.emp);
                    chave.Define(1, e.cad);
                    chave.Define(2, e.seq);
                    b.Le(s, t, chave.Meta(), chave.Dados());
                }
            }
            s->free(&b.st_);
            t->commit(&b.st_);
        });
    }

    // Writes: the portal's KVMFIN in a scratch database, emptied between the ways.
    const std::string rascunho = dados + ".kvbench-rascunho.fdb";
    // Clears a file left by an interrupted run, since the database is created anew; remove does
    // not mind if there is none. It works on the file system, so the path must be one this process
    // can reach as a file.
    std::filesystem::remove(rascunho);
    kv::ParametrosConexao pr;
    pr.Define(kv::param::Database, rascunho);
    pr.Define(kv::param::UserName, "SYSDBA");
    pr.Define(kv::param::SQLDialect, "3");
    pr.Define(kv::param::ServerCharSet, "WIN1252");
    kv::OpcoesCriacao semEscritasForcadas;
    // Lets the operating system hold the written pages back, which keeps the wait for the disk out
    // of the commits.
    semEscritasForcadas.escritasForcadas = false;
    kv::Conexao::CriarBanco(pr, {}, semEscritasForcadas);
    std::printf("%zu INSERTs of a portal KVMFIN row, one commit each (forced writes off)\n", n);
    {
        kv::Conexao c(pr);
        c.Abrir();
        c.Executar(TabelaPortal);
        Mede("agent's database layer: transaction + prepare + execute + commit", n, [&] {
            for (const auto& e : entradas) c.Executar(Insert(e));
        });
        c.Executar("DELETE FROM KVMFIN");
    }
    {
        Bruto b(rascunho, 3);
        Mede("raw client: transaction + execute (text) + commit", n, [&] {
            for (const auto& e : entradas) {
                ITransaction* t = b.Inicia(true);
                // Execute prepares and runs the text in one call. The four nulls are the input and
                // output descriptions and buffers, which an INSERT with its values inside does not
                // need.
                b.att_->execute(&b.st_, t, 0, Insert(e).c_str(), 3, nullptr, nullptr, nullptr,
                                nullptr);
                t->commit(&b.st_);
            }
        });
        // Emptied outside Mede, so the delete is not counted, and committed before the next way
        // inserts the same keys.
        ITransaction* t = b.Inicia(true);
        b.att_->execute(&b.st_, t, 0, "DELETE FROM KVMFIN", 3, nullptr, nullptr, nullptr, nullptr);
        t->commit(&b.st_);
        Mede("raw client: prepared once, transaction + execute + commit", n, [&] {
            // The single prepare lies inside the timed work, so its cost is shared among the `n`
            // rows.
            ITransaction* t0 = b.Inicia(true);
            IStatement* s = b.Prepara(
                t0,
                "INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, "
                "SEQUEN, CODVER, TIPVER, BASCAL, QUAVER, TIPINF, DESTIP, PREVER, VALVER) VALUES "
                "(?, ?, '2025-05', '01', '0000', '0000', '00', ?, '0017', 'P', '4321,00', "
                "'1,00', 'V', 'VALOR', '', '43,21')");
            t0->commit(&b.st_);
            {
                Parametros linha(b.st_, s);
                for (const auto& e : entradas) {
                    ITransaction* tw = b.Inicia(true);
                    linha.Define(0, e.emp);
                    linha.Define(1, e.cad);
                    linha.Define(2, e.seq);
                    s->execute(&b.st_, tw, linha.Meta(), linha.Dados(), nullptr, nullptr);
                    tw->commit(&b.st_);
                }
            }
            s->free(&b.st_);
        });
    }
    std::filesystem::remove(rascunho);

    // How big a group of commits should be: the agent's layer with one transaction for the
    // statements, committed every k statements, with forced writes on (the product's setting)
    // and off. Past the size where the commit's flush no longer shows, a bigger group only
    // holds its locks longer.
    for (const bool forcadas : {true, false}) {
        // Forced writes are chosen when the database is created, so each setting starts from a new
        // file. The connection below lives inside the loop body and is gone before the file is
        // removed again.
        kv::OpcoesCriacao opcoes;
        opcoes.escritasForcadas = forcadas;
        std::filesystem::remove(rascunho);
        kv::Conexao::CriarBanco(pr, {}, opcoes);
        std::printf(
            "%zu INSERTs in the agent's run transaction, committed every k (forced writes "
            "%s)\n",
            n, forcadas ? "on" : "off");
        kv::Conexao c(pr);
        c.Abrir();
        c.Executar(TabelaPortal);
        for (const std::size_t k :
             {std::size_t{1}, std::size_t{10}, std::size_t{100}, std::size_t{1000}, n}) {
            c.IniciaTransacaoUnica();
            const std::string como = "a commit every " + std::to_string(k) + " statements";
            Mede(como.c_str(), n, [&] {
                std::size_t i = 0;
                for (const auto& e : entradas) {
                    c.Executar(Insert(e));
                    // With 25 entries and k = 10 this commits after the 10th and 20th, and the
                    // commit after the loop takes the other five. When k exceeds the number of
                    // entries, that last commit is the only one.
                    if (++i % k == 0) c.ConfirmaTransacao();
                }
                c.ConfirmaTransacao();
            });
            c.TerminaTransacaoUnica();
            // Run after the single transaction has ended and outside Mede, so the next group size
            // starts with an empty table and an uncounted delete.
            c.Executar("DELETE FROM KVMFIN");
        }
    }
    std::filesystem::remove(rascunho);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "uso: %s VardelD.FDB [N]\n", argv[0]);
        return 3;
    }
    try {
        // A count that is not a number makes stoul throw, which ends in the std::exception handler
        // below with code 1 rather than the usage code 3.
        return Executa(argv[1], argc == 3 ? std::stoul(argv[2]) : 2000);
    } catch (const FbException& e) {
        char texto[512];
        // Firebird's exception carries a status and no ready text, so it has a handler of its own
        // and the client library writes the message, cut to the buffer if longer.
        fb_get_master_interface()->getUtilInterface()->formatStatus(texto, sizeof texto,
                                                                    e.getStatus());
        std::fprintf(stderr, "kvbench_sql: %s\n", texto);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvbench_sql: %s\n", e.what());
    }
    return 1;
}
