CREATE TABLE field_lastmodifiedtime_private_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL, field_value TIMESTAMP NOT NULL, writer_id INTEGER REFERENCES entity_data (entity_id) NOT NULL);
CREATE UNIQUE INDEX UN_lastmodifiedtime_private ON field_lastmodifiedtime_private_data (entity_id, writer_id);
