CREATE TABLE field_issuedate_data (entity_id INT REFERENCES entity_data (entity_id) NOT NULL UNIQUE, field_value TIMESTAMP NOT NULL);
