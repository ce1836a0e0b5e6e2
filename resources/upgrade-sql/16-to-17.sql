CREATE TABLE field_mail_read (mail_id INT REFERENCES entity_data (entity_id) NOT NULL, field_value INT NOT NULL DEFAULT (0), user_id INTEGER REFERENCES entity_data (entity_id) NOT NULL);
CREATE UNIQUE INDEX UN_mail_user_read ON field_mail_read (mail_id, user_id);
