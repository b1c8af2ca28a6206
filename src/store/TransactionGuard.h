#pragma once

#include <QSqlDatabase>

/**
 * @short One explicit transaction on a connection, rolled back unless committed.
 *
 * While a guard is active the connection's statements belong to its
 * transaction. Leaving the scope without commit() rolls everything back.
 */
class TransactionGuard
{
public:
    explicit TransactionGuard(QSqlDatabase db) : m_db(db), m_active(m_db.transaction()) {}
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    ~TransactionGuard()
    {
        if (m_active)
            m_db.rollback();
    }

    /** Whether the transaction could be started. */
    bool isActive() const { return m_active; }

    bool commit()
    {
        if (!m_active)
            return false;
        m_active = false;
        if (m_db.commit())
            return true;
        m_db.rollback();
        return false;
    }

private:
    QSqlDatabase m_db;
    bool m_active;
};
