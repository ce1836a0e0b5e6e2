DROP TABLE IF EXISTS field_tax_templates_data;
CREATE TABLE field_discount_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value DOUBLE NOT NULL);
CREATE TABLE field_invoice_reference_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE TABLE field_payment_terms_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
CREATE TABLE field_rate_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value DOUBLE NOT NULL);
CREATE TABLE field_quantity_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value DOUBLE NOT NULL);
CREATE TABLE field_taxes_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TEXT NOT NULL);
