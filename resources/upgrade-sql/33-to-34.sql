CREATE TABLE field_status_history (entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE INDEX IDX_invoice_status_history_field_value ON field_status_history (field_value);
INSERT INTO field_status_options (id, field_value) VALUES (11, 'rejected'), (12, 'overdue'), (13, 'paid'), (14, 'uncollectable'), (15, 'commissioned');
